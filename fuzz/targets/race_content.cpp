// What the third game's start-up reads of its main archive for the races and the multiplayer sprint
// maps (the archive's directory, the map table as stored or as a block chain), and the map table's
// content on its own.
#include "FuzzSupport.h"
#include "Reader.h"
#include "profiles/MainArchiveAccess.h"
#include "profiles/RaceRecords.h"

namespace P = Engine::Profiles;

KARNWICK_FUZZ_READER(race_content) {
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
