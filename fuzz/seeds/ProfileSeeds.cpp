// Seeds of the player files: "Profile.DAT", saved games and "ChariotRaces.dat".
#include "seeds/SeedWriter.h"
#include "support/ProfileFixtures.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// Choice: game + 3 * campaign.
void ProfileFileSeeds(SeedWriter& out) {
    // The progress payloads differ in both arguments, 0x0101 with seven values here and 0x0100
    // with four below, and the profiles pick one of them to suit their game.
    const ProfileChunkFixture seven{16, ProgressPayload(0x0101, {1, 2, 3, 4, 5, 6, 7}), {}};
    const ProfileChunkFixture four{16, ProgressPayload(0x0100, {1, 2, 3, 4}), {}};
    const ProfileChunkFixture settings{4, ByteVector(40, 7), {}};
    // Settings come before progress here and after it in the next seed, so both chunk orders are
    // covered.
    out.Add("profile", "game2", ProfileFileBytes("VUR4", "Ann", {settings, seven}), 2);
    out.Add("profile", "game1", ProfileFileBytes("VUR4", "Bob", {four, settings}), 1);
    out.Add("profile", "maelith", ProfileFileBytes("KML4", "Cy", {four}), 1 + 3 * 1);
    // Game 2 of campaign 2 gives 2 + 3 * 2 = 8.
    out.Add("profile", "duskvane", ProfileFileBytes("KDW4", "Di", {seven}), 2 + 3 * 2);
    out.Add("profile", "game0-no-progress", ProfileFileBytes("VUR4", "Ed", {settings}), 0);
    // The payload is the valid one from above; only the third member, left empty in the other
    // chunks, is set to a fixed number.
    out.Add("profile", "bad-crc", ProfileFileBytes("VUR4", "Fi", {{16, seven.payload, 0x12345678u}}), 2);
}

// Choice: game + 3 * campaign.
void SaveFileSeeds(SeedWriter& out) {
    for (int game = 0; game < 3; ++game)
        out.Add("save", "game" + std::to_string(game), SaveFileBytes(ValidSave(game)),
                static_cast<std::uint8_t>(game));
    out.Add("save", "maelith", SaveFileBytes(ValidSave(1, 2, "MQX4")), 1 + 3 * 1);
    // Each broken save starts as a valid one for game 2 and has one member changed, so the rest
    // stays well formed.
    SaveFixture badCrc = ValidSave(2);
    badCrc.crc = 1;
    out.Add("save", "bad-crc", SaveFileBytes(badCrc), 2);
    SaveFixture shortPayload = ValidSave(2);
    shortPayload.payload.resize(100);
    out.Add("save", "short-payload", SaveFileBytes(shortPayload), 2);
}

void RaceRecordSeeds(SeedWriter& out) {
    out.AddWhole("race_records", "empty-records", ChariotRaceFileBytes(EmptyRaceRecords()));
    // Only records 0 and 3 get times, which leaves untouched records between them; the list must
    // hold at least four.
    std::vector<RaceRecordFixture> records = EmptyRaceRecords();
    records[0].last = 65000;
    records[0].best = 61000;
    records[3].last = 1;
    records[3].best = 1;
    out.AddWhole("race_records", "times", ChariotRaceFileBytes(records));
    // The same records as in the seed before, so the two differ just by the version argument.
    out.AddWhole("race_records", "version-1", ChariotRaceFileBytes(records, 1));
}

} // namespace

void WriteProfileSeeds(SeedWriter& out) {
    ProfileFileSeeds(out);
    SaveFileSeeds(out);
    RaceRecordSeeds(out);
}

} // namespace Karnwick::Fuzz
