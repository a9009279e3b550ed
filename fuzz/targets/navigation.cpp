// Navigation data: grid sets, grids and their cell payloads, networks, network sets and link sets; the
// choice byte picks the game (choice % 3) and the reader (choice / 3). The readers' fatal exit throws.
#include "LoadedResource.h"
#include "Reader.h"
#include "support/NavigationFixtures.h"

KARNWICK_FUZZ_READER(navigation) {
    namespace N = Engine::Navigation;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static const Engine::Resource::Deserializer readers[] = {N::ReadGridSet, N::ReadGrid,       N::ReadCellPayload,
                                                             N::ReadNetwork, N::ReadNetworkSet, N::ReadLinks};
    const std::size_t reader = input.choice / 3 % std::size(readers);
    const int game = Karnwick::Fuzz::GameOfChoice(input.choice);
    Karnwick::Testing::NavigationState state(game);
    Karnwick::Fuzz::LoadAsResource(input.data, game, readers[reader]);
    return 0;
}
