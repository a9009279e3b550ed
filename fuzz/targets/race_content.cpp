// What the third game's start-up reads of its main archive for the races and the multiplayer sprint
// maps (the archive's directory, the map table as stored or as a block chain), and the map table's
// content on its own.
#include "FuzzSupport.h"
#include "profiles/MainArchiveAccess.h"
#include "profiles/RaceRecords.h"

namespace P = Engine::Profiles;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    if (input.choice & 1) {
        (void)P::ParseSprintMapTable(std::vector<std::uint8_t>(input.data.begin(), input.data.end()));
        return 0;
    }
    Karnwick::Fuzz::SetGame(2);
    Karnwick::Fuzz::WriteScratchFile("vur3.bf", input.data);
    (void)P::InspectChariotRaces();
    (void)P::InspectMultiplayerMaps();
    P::MultiplayerMapNames.clear();
    return 0;
}
