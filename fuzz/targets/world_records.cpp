// World records: a world (".ziz"), its key list and object list, and a game object in the full layout, as
// the world load reads them; the choice byte picks the game (choice % 3) and the reader (choice / 3).
#include "LoadedResource.h"
#include "Reader.h"

KARNWICK_FUZZ_READER(world_records) {
    namespace R = Engine::Resource;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static const R::Deserializer readers[] = {R::LoadWorldResource, R::LoadWorldKeyList, R::LoadWorldObjectList,
                                              R::LoadGameObject};
    const std::size_t reader = input.choice / 3 % std::size(readers);
    Karnwick::Fuzz::LoadAsResource(input.data, Karnwick::Fuzz::GameOfChoice(input.choice), readers[reader]);
    return 0;
}
