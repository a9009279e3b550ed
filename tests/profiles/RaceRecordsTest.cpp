/*
 * Tests race time formatting, the reading and writing of ChariotRaces.dat, the start of a race,
 * and the start-up checks of vur3.bf for races and multiplayer maps. The records tests place a
 * file in the working folder or let a finished race write one, then compare the returned times,
 * the file's bytes and the log. The inspection tests mostly swap the archive opener for an
 * in-memory directory, while the last one builds real archive files on disk. Session, selected
 * race, availability flags and map names are globals, so the fixture resets them around each test.
 */
#include "profiles/RaceRecords.h"

#include <gtest/gtest.h>
#include <map>

#include "ProfileTestBase.h"
#include "core/Files.h"
#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/FileSizeLimit.h"
#include "support/ProfileFixtures.h"
#include "world/containers/CurrentWorld.h"

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::Profiles;
namespace fs = std::filesystem;

// An archive directory held in memory: keys with their size words and stored bytes.
class FakeDirectory : public P::ArchiveDirectory {
public:
    // The map is taken by value and moved in, so each directory owns its entries and can be
    // destroyed by the code under test without touching the test's data.
    explicit FakeDirectory(std::map<std::uint32_t, P::StoredArchiveEntry> entries)
        : entries_(std::move(entries)) {}
    bool Empty() const override { return entries_.empty(); }
    bool Contains(std::uint32_t key) const override { return entries_.count(key) != 0; }
    // Tells a missing entry from one that is too large: the first gives nullopt, the second gives
    // the entry with its size word intact but no bytes.
    std::optional<P::StoredArchiveEntry> ReadStored(std::uint32_t key, std::size_t maxBytes) override {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            return std::nullopt;
        P::StoredArchiveEntry entry = found->second;
        // The top bit is a flag and not part of the length, so it is masked off before the
        // comparison: 0x80000010 counts as 16 bytes.
        if ((entry.sizeWord & 0x7FFFFFFF) > maxBytes)
            entry.bytes.clear();
        return entry;
    }

private:
    std::map<std::uint32_t, P::StoredArchiveEntry> entries_;
};

// Adds the race and map globals to the state that ProfileTest resets. GoogleTest builds a new
// fixture object for each test, so the const members capture the globals before SetUp changes them
// and TearDown can put them back.
class RaceRecordsTest : public ProfileTest {
private:
    const bool races_ = P::ChariotRacesAvailable;
    const bool maps_ = P::MultiplayerMapsPresent;
    const std::vector<std::string> mapNames_ = P::MultiplayerMapNames;

protected:
    void SetUp() override {
        // The base runs first because it selects game index 2, the one for which the race
        // inspection opens the archive, and opens the log that the tests read.
        ProfileTest::SetUp();
        P::RaceSession() = {};
        P::SelectedRace = {};
        // Starts from false, so a test that expects true proves that the inspection set it.
        P::ChariotRacesAvailable = false;
    }
    // Undoes this fixture's changes first. The base then resets the archive access, which also
    // drops any opener or decoder a test has installed.
    void TearDown() override {
        P::RaceSession() = {};
        P::SelectedRace = {};
        P::ChariotRacesAvailable = races_;
        P::MultiplayerMapsPresent = maps_;
        P::MultiplayerMapNames = mapNames_;
        ProfileTest::TearDown();
    }
    // Installs a main archive holding the entries; "vur3.bf" must be asked for.
    static void InstallArchive(std::map<std::uint32_t, P::StoredArchiveEntry> entries,
                               P::ArchiveOpenResult result = P::ArchiveOpenResult::Opened) {
        // The lambda keeps its own copy of the entries, because it outlives this call and may be
        // asked to open the archive several times; each successful open gets a new directory. With
        // DirectoryFailed only the error text is set and the directory pointer is left untouched.
        P::ArchiveAccess().openDirectory = [entries, result](const fs::path& file,
                                                             std::unique_ptr<P::ArchiveDirectory>& out,
                                                             std::string& error) {
            EXPECT_EQ(file.filename(), "vur3.bf");
            if (result == P::ArchiveOpenResult::DirectoryFailed)
                error = "bad FAT";
            if (result == P::ArchiveOpenResult::Opened)
                out = std::make_unique<FakeDirectory>(entries);
            return result;
        };
    }
    // The size word equals the byte count with the top bit clear, which marks an ordinary entry
    // and not a link.
    static P::StoredArchiveEntry Stored(const ByteVector& bytes) {
        return {static_cast<std::uint32_t>(bytes.size()), bytes};
    }
    // A finished race of the session in the working folder.
    void Finish(std::size_t race, std::int32_t variant, std::uint64_t micros) {
        // State 1 is a race still waiting for its result; FinishChariotRace moves it to 2. The
        // session's result is not cleared here, so a test that expects none after a refused or
        // failed finish has to reset it first.
        P::RaceSession().state = 1;
        P::RaceSession().raceIndex = race;
        P::RaceSession().variant = variant;
        P::RaceSession().elapsedMicros = micros;
        P::RaceSession().recordsFolder = folder.Path();
        P::FinishChariotRace();
    }
};

// The argument is in milliseconds: 61005 is 60000 + 1000 + 5, so 01:01.005. Minutes are padded to
// two digits but not capped, as 6000000 / 60000 = 100 shows.
TEST(RaceTime, Format) {
    EXPECT_EQ(P::FormatRaceTime(0), "00:00.000");
    EXPECT_EQ(P::FormatRaceTime(61005), "01:01.005");
    EXPECT_EQ(P::FormatRaceTime(6000000), "100:00.000");
}

// A missing file counts as success. The time set beforehand shows that the reader clears what the
// caller passed in.
TEST_F(RaceRecordsTest, MissingFileGivesZeroRecords) {
    P::ChariotRaceRecords records;
    records.times[1][1] = {5, 5};
    EXPECT_TRUE(P::ReadChariotRaceRecords(folder.Path(), records));
    EXPECT_EQ(records.times[1][1].last, 0u);
}

TEST_F(RaceRecordsTest, RecordsInAnyOrderAreRead) {
    std::vector<RaceRecordFixture> records = EmptyRaceRecords();
    std::reverse(records.begin(), records.end());
    // Records run by race, then variant, so index 5 is the third race's variant 1. After the
    // reversal it comes first, and replacing entry 0 keeps each race and variant pair present
    // exactly once.
    records[0] = {0x0700F677, 1, 9000, 8000};
    folder.Write("ChariotRaces.dat", ChariotRaceFileBytes(records));
    P::ChariotRaceRecords out;
    ASSERT_TRUE(P::ReadChariotRaceRecords(folder.Path(), out));
    EXPECT_EQ(out.times[2][1].last, 9000u);
    EXPECT_EQ(out.times[2][1].best, 8000u);
}

// Covers damage to the file as a whole, which is refused with a warning; bad values in a
// well-formed file are the next test's subject.
TEST_F(RaceRecordsTest, DamagedFilesAreRefusedWithAWarning) {
    ByteVector good = ChariotRaceFileBytes(EmptyRaceRecords());
    ASSERT_EQ(good.size(), 156u);
    ByteVector longer = good;
    longer.push_back(0);
    ByteVector shorter(good.begin(), good.end() - 1);
    ByteVector badCrc = good;
    // Byte 153 lies in the last four of the 156 bytes, so flipping one bit there leaves the size
    // and the leading magic correct.
    badCrc[153] ^= 1;
    ByteVector badMagic = good;
    badMagic[0] = 'X';
    for (const ByteVector& bytes :
         {longer, shorter, badCrc, badMagic, ChariotRaceFileBytes(EmptyRaceRecords(), 3)}) {
        folder.Write("ChariotRaces.dat", bytes);
        P::ChariotRaceRecords out;
        EXPECT_FALSE(P::ReadChariotRaceRecords(folder.Path(), out));
    }
    // The text ends in a line break, so only a warning that stops right after the path is counted.
    const std::string warning =
        "[warn] Chariot Races: unable to read records from " + (folder / "ChariotRaces.dat").string() + "\n";
    const std::string log = LogText();
    std::size_t count = 0;
    // Counts the matches over the whole log, so the total of 5 means one warning for each refused
    // file.
    for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
}

// Each case breaks one rule in a file that is otherwise well formed: the variant is 0 or 1, a race
// and variant pair occurs once, a best time needs a last time, best is not above last, and the
// race key is known. The reader then returns false without a warning, and a later finish must not
// overwrite the file.
TEST_F(RaceRecordsTest, InvalidRecordsFailSilentlyAndTheFinishKeepsTheFile) {
    struct Case {
        const char* what;
        std::size_t index;
        RaceRecordFixture record;
    } cases[] = {
        {"variant 2", 1, {0x01000D51, 2, 0, 0}},         {"Sewer variant 0 twice", 3, {0x02000D8E, 0, 0, 0}},
        {"last 0 and best 5", 0, {0x01000D51, 0, 0, 5}}, {"best above last", 0, {0x01000D51, 0, 5, 6}},
        {"unknown race key", 0, {0x12345678, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RaceRecordFixture> records = EmptyRaceRecords();
        records[c.index] = c.record;
        // A valid record with times sits behind the bad one. The cases use indexes 0 to 3, so it
        // is never replaced, and the zero expected below shows that nothing is handed out from a
        // partly valid file.
        records[5] = {0x0700F677, 1, 70, 60};
        const fs::path path = folder.Write("ChariotRaces.dat", ChariotRaceFileBytes(records));
        const std::string before = ReadFileBytes(path);
        P::ChariotRaceRecords out;
        EXPECT_FALSE(P::ReadChariotRaceRecords(folder.Path(), out));
        EXPECT_EQ(out.times[2][1].last, 0u) << "out stays zero";
        // A 5 second finish on a known course would normally be saved, so unchanged bytes can only
        // come from the refusal to replace the invalid file.
        Finish(0, 0, 5'000'000);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
    const std::string log = LogText();
    EXPECT_EQ(log.find("[warn] Chariot Races: unable to read"), std::string::npos);
    EXPECT_NE(log.find("[error] Chariot Races: existing records were left unchanged"), std::string::npos);
}

// The finishes build on one another through the same file. The last time follows every saved run,
// the best time only drops, and the result holds the gain in milliseconds when there is one.
TEST_F(RaceRecordsTest, FinishesRecordLastAndBestTimes) {
    // Microseconds are cut to milliseconds and not rounded: 61'005'999 becomes 61005, where
    // rounding would give 61006.
    Finish(1, 1, 61'005'999);
    EXPECT_EQ(P::RaceSession().state, 2);
    ASSERT_TRUE(P::RaceSession().result);
    EXPECT_EQ(*P::RaceSession().result, 0u) << "no best time before";
    std::vector<RaceRecordFixture> expected = EmptyRaceRecords();
    // Index 3 is race 1 times two variants plus variant 1.
    expected[3] = {0x02000D8E, 1, 61005, 61005};
    const ByteVector expectedBytes = ChariotRaceFileBytes(expected);
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"),
              std::string(expectedBytes.begin(), expectedBytes.end()));
    EXPECT_NE(LogText().find("[info] Chariot Races: finished Sewer in 01:01.005"), std::string::npos);

    Finish(1, 1, 61'005'000);
    EXPECT_FALSE(P::RaceSession().result) << "an equal time is no improvement";
    Finish(1, 1, 70'000'000);
    EXPECT_FALSE(P::RaceSession().result);
    Finish(1, 1, 60'000'000);
    ASSERT_TRUE(P::RaceSession().result);
    // The gain is measured against the best time and not the last one: 61005 - 60000 = 1005,
    // although the run before took 70000.
    EXPECT_EQ(*P::RaceSession().result, 1005u);
    P::ChariotRaceRecords out;
    ASSERT_TRUE(P::ReadChariotRaceRecords(folder.Path(), out));
    EXPECT_EQ(out.times[1][1].last, 60000u);
    EXPECT_EQ(out.times[1][1].best, 60000u);

    // The gain of 1005 is still in the session, so it is cleared before checking that 999
    // microseconds, which is 0 ms, sets no result.
    P::RaceSession().result.reset();
    Finish(2, 0, 999);
    EXPECT_FALSE(P::RaceSession().result) << "a time of 0 ms writes nothing";
}

TEST_F(RaceRecordsTest, OnlyAWaitingResultOfAKnownCourseAndSlotIsRecorded) {
    Finish(2, 0, 50'000'000);
    const std::string before = ReadFileBytes(folder / "ChariotRaces.dat");
    ASSERT_EQ(before.size(), 156u);
    // The faster time would be an improvement if it were recorded, but the state stays at 2
    // because Finish, which sets it to 1, is bypassed.
    P::RaceSession().elapsedMicros = 40'000'000;
    P::RaceSession().result.reset();
    P::FinishChariotRace();
    EXPECT_EQ(P::RaceSession().state, 2);
    EXPECT_FALSE(P::RaceSession().result) << "a finished race is not recorded again";
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), before);

    // Each pair lies just outside the valid ranges of races 0 to 2 and variants 0 to 1. Such a
    // race still ends in state 2, but leaves the result and the file alone.
    const struct {
        std::size_t race;
        std::int32_t variant;
    } outside[] = {{3, 0}, {0, 2}, {1, -1}};
    for (const auto& c : outside) {
        Finish(c.race, c.variant, 30'000'000);
        EXPECT_EQ(P::RaceSession().state, 2);
        EXPECT_FALSE(P::RaceSession().result);
        EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), before) << c.race << " " << c.variant;
    }
    EXPECT_NE(LogText().find("[error] Chariot Races: no record for course 3 slot 0; nothing was saved"),
              std::string::npos);
}

TEST_F(RaceRecordsTest, FinishFailingPartWayKeepsTheOldRecords) {
    Finish(0, 0, 50'000'000);
    const std::string before = ReadFileBytes(folder / "ChariotRaces.dat");
    // The first finish left a result of 0, which would hide whether the failing one set it.
    P::RaceSession().result.reset();
    {
        // 100 bytes is less than the 156 of a records file, so the write breaks off part way. The
        // inner block ends the limit before the checks run.
        FileSizeLimit limit(100);
        Finish(0, 0, 40'000'000);
    }
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), before);
    EXPECT_FALSE(P::RaceSession().result) << "the session's result keeps its old value";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 2u) << "the log and the records, no temporary file";
}

TEST_F(RaceRecordsTest, StartUpInspection) {
    // For another game the inspection succeeds without looking, so the missing archive does not
    // matter until the third game is selected below.
    SelectGame(1, 0);
    EXPECT_TRUE(P::InspectChariotRaces()) << "only the third game looks";
    SelectGame(2, 0);
    EXPECT_FALSE(P::InspectChariotRaces());
    // The line break right after the name shows that a missing archive is reported without a
    // reason, unlike the failed directory below.
    EXPECT_NE(LogText().find("[error] Unable to inspect vur3.bf for Chariot Races\n"), std::string::npos);
    InstallArchive({}, P::ArchiveOpenResult::DirectoryFailed);
    EXPECT_FALSE(P::InspectChariotRaces());
    EXPECT_NE(LogText().find("[error] Unable to inspect vur3.bf for Chariot Races: bad FAT"),
              std::string::npos);

    // An entry's key is the race key with its top byte moved down one place under 0xFF: 0x0700F677
    // gives 0xFF07F677. With one of the three missing the inspection itself succeeds, but the
    // races stay unavailable and the selection is cleared.
    InstallArchive({{0xFF07F677, {}}, {0xFF010D51, {}}});
    P::SelectedRace = {0x01000D51, 1};
    EXPECT_TRUE(P::InspectChariotRaces());
    EXPECT_FALSE(P::ChariotRacesAvailable);
    EXPECT_EQ(P::SelectedRace.raceKey, 0u);
    InstallArchive({{0xFF07F677, {}}, {0xFF010D51, {}}, {0xFF020D8E, {}}});
    EXPECT_TRUE(P::InspectChariotRaces());
    EXPECT_TRUE(P::ChariotRacesAvailable);
}

TEST_F(RaceRecordsTest, StartingARace) {
    InstallArchive({{0xFF07F677, {}}, {0xFF010D51, {}}, {0xFF020D8E, {}}});
    ASSERT_TRUE(P::InspectChariotRaces());
    P::SelectedRace = {0x0700F677, 1};

    // The world key picks the course. As it matches the selected race, the selected variant 1 is
    // used too; with no active profile the records go to the default folder.
    Engine::World::SetCurrentWorldKey(0x0700F677);
    P::StartChariotRace();
    EXPECT_EQ(P::RaceSession().state, 1);
    EXPECT_EQ(P::RaceSession().raceIndex, 2u);
    EXPECT_EQ(P::RaceSession().variant, 1);
    EXPECT_TRUE(P::RaceSession().counting);
    EXPECT_EQ(P::RaceSession().recordsFolder, Engine::Files::ResolvePath(""));
    EXPECT_NE(LogText().find("[info] Chariot Races: started Canyon"), std::string::npos);

    Engine::World::SetCurrentWorldKey(0x01000D51);
    // With an active profile the records belong beside its Profile.DAT, so the folder is that
    // file's parent.
    P::SetActiveProfile("Ann", folder / "VUR3Profiles/Ann/Profile.DAT", 0);
    P::StartChariotRace();
    EXPECT_EQ(P::RaceSession().variant, 0) << "the selected race is another";
    EXPECT_EQ(P::RaceSession().recordsFolder, folder / "VUR3Profiles/Ann");

    // A world that is no race course puts the session back to state 0.
    Engine::World::SetCurrentWorldKey(0x12345678);
    P::StartChariotRace();
    EXPECT_EQ(P::RaceSession().state, 0);
    // The tear-downs do not set the world key themselves, so the test puts it back.
    Engine::World::SetCurrentWorldKey(0);
}

// A table is accepted at its exact size or padded with zeros to 2044 bytes. One bad name or field
// refuses the whole table, so there is no partial list.
TEST(SprintMaps, TableContents) {
    struct Case {
        const char* what;
        ByteVector content;
        std::optional<std::vector<std::string>> names;
    };
    ByteVector dirtyPadding = SprintMapTableBytes({"a01", "b02", "zz9"}, 2044);
    // Byte 2000 lies far behind the three short names, in the padding.
    dirtyPadding[2000] = 1;
    ByteVector badVersion = SprintMapTableBytes({"a01"});
    badVersion[8] = 3;
    const std::vector<Case> cases = {
        {"exact size", SprintMapTableBytes({"a01", "b02"}), std::vector<std::string>{"a01", "b02"}},
        {"padded to 2044", SprintMapTableBytes({"a01", "b02", "zz9"}, 2044),
         std::vector<std::string>{"a01", "b02", "zz9"}},
        {"capital letter", SprintMapTableBytes({"a01", "B02"}), std::nullopt},
        {"non-zero padding", dirtyPadding, std::nullopt},
        {"other size", SprintMapTableBytes({"a01"}, 100), std::nullopt},
        {"count 0", SprintMapTableBytes({}), std::nullopt},
        {"count past the content", SprintMapTableBytes({"a01"}, 0, 300), std::nullopt},
        {"bad version", badVersion, std::nullopt},
        {"too short", ByteVector(10, 0), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::ParseSprintMapTable(c.content), c.names) << c.what;
}

// Separates three outcomes: an archive that cannot be opened fails, one without the table succeeds
// with no maps present, and one with an unusable table succeeds with maps present but no names.
TEST_F(RaceRecordsTest, MultiplayerMapsInspection) {
    InstallArchive({}, P::ArchiveOpenResult::DirectoryFailed);
    EXPECT_FALSE(P::InspectMultiplayerMaps());
    EXPECT_NE(LogText().find("[error] Unable to inspect Multiplayer Maps content: bad FAT"),
              std::string::npos);

    InstallArchive({{1, {}}});
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_FALSE(P::MultiplayerMapsPresent);

    InstallArchive({{P::SprintMapTableKey, Stored(SprintMapTableBytes({"a01", "c22"}, 2044))}});
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_TRUE(P::MultiplayerMapsPresent);
    EXPECT_EQ(P::MultiplayerMapNames, (std::vector<std::string>{"a01", "c22"}));

    // A link entry (top bit of the size word) and a malformed table give no names but succeed.
    InstallArchive({{P::SprintMapTableKey, {0x80000010u, ByteVector(16, 0)}}});
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_TRUE(P::MultiplayerMapsPresent);
    // The step before left two names, so an empty list shows that old names are dropped.
    EXPECT_TRUE(P::MultiplayerMapNames.empty());
    InstallArchive({{P::SprintMapTableKey, Stored(SprintMapTableBytes({"A01"}))}});
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_TRUE(P::MultiplayerMapNames.empty());

    // A block chain is decoded by the archive's decoder.
    const ByteVector chain(40, 0x11);
    P::ArchiveAccess().decodeBlockChain = [](std::span<const std::uint8_t> bytes,
                                             std::size_t limit) -> std::optional<std::vector<std::uint8_t>> {
        // The decoder gets the 40 stored bytes less the last four, and may produce at most the
        // padded table size.
        EXPECT_EQ(bytes.size(), 36u);
        EXPECT_EQ(limit, 2044u);
        return SprintMapTableBytes({"x01"});
    };
    InstallArchive({{P::SprintMapTableKey, Stored(chain)}});
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_EQ(P::MultiplayerMapNames, (std::vector<std::string>{"x01"}));
}

// Installs no opener, so the archive is read from the working folder through the real reader.
TEST_F(RaceRecordsTest, InspectionsReadTheMainArchiveFile) {
    const ByteVector table = SprintMapTableBytes({"a01", "b02", "c03"}, 2044);
    BigWriter big;
    big.Entry(0xFF07F677, std::string_view("race"));
    big.Entry(0xFF010D51, std::string_view("race"));
    big.Entry(0xFF020D8E, std::string_view("race"));
    big.Entry(P::SprintMapTableKey, table);
    big.Write(folder / "vur3.bf");
    EXPECT_TRUE(P::InspectChariotRaces());
    EXPECT_TRUE(P::ChariotRacesAvailable);
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_EQ(P::MultiplayerMapNames, (std::vector<std::string>{"a01", "b02", "c03"}));

    // The table stored as an LZO1X block chain closed by a zero word.
    const ByteVector blocks = BlockChainWriter::Chain(table, BlockKind::Lzo);
    // Being shorter than 2044 bytes, the stored form cannot be taken for the padded table itself.
    ASSERT_LT(blocks.size(), table.size());
    BlockChainWriter chain;
    chain.Bytes(blocks).End();
    // This archive replaces the first and holds only the table, so the races must become
    // unavailable again in the check below.
    BigWriter compressed;
    compressed.Entry(P::SprintMapTableKey, chain.Data());
    compressed.Write(folder / "vur3.bf");
    EXPECT_TRUE(P::InspectMultiplayerMaps());
    EXPECT_EQ(P::MultiplayerMapNames, (std::vector<std::string>{"a01", "b02", "c03"}));
    EXPECT_TRUE(P::InspectChariotRaces());
    EXPECT_FALSE(P::ChariotRacesAvailable);

    // A file that is no BIG archive fails both inspections with the reader's reason.
    folder.Write("vur3.bf", std::string(64, 'x'));
    EXPECT_FALSE(P::InspectChariotRaces());
    EXPECT_FALSE(P::InspectMultiplayerMaps());
    const std::string log = LogText();
    // The search text ends after the colon, so it matches only when the message carries on to a
    // reason.
    EXPECT_NE(log.find("[error] Unable to inspect vur3.bf for Chariot Races: "), std::string::npos);
    EXPECT_NE(log.find("[error] Unable to inspect Multiplayer Maps content: "), std::string::npos);
}

} // namespace
