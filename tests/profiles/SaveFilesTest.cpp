/*
 * Tests how save files are named, listed, read and deleted, using files written into the working
 * folder. The listing relies on name and header alone, while reading a save also verifies the
 * payload's size and checksum before anything reaches the caller's buffer. The selected game and
 * campaign decide which magic and sizes are valid, so a test for another game selects it before
 * building its saves.
 */
#include "profiles/SaveFiles.h"

#include <gtest/gtest.h>

#include "ProfileTestBase.h"
#include "support/ProfileFixtures.h"

namespace {

using namespace Karnwick::Testing;
namespace S = Engine::Saves;
namespace fs = std::filesystem;

using SaveFilesTest = ProfileTest;

// Being a save and having a number are separate answers. Letter case is ignored, but the number
// allows no sign or leading zero and must fit 32 signed bits, so 2147483648 is a save name without
// a number.
TEST(SaveFileNames, NameRuleAndNumbers) {
    struct Case {
        const char* name;
        bool isSave;
        std::optional<std::int32_t> ordinal;
    } cases[] = {
        {"Save0.SAV", true, 0},
        {"save12.sav", true, 12},
        {"SAVE7.Sav", true, 7},
        {"Save.SAV", true, std::nullopt},
        {"SaveX.SAV", true, std::nullopt},
        {"Save01.SAV", true, std::nullopt},
        {"Save-1.SAV", true, std::nullopt},
        {"Save2147483647.SAV", true, 2147483647},
        {"Save2147483648.SAV", true, std::nullopt},
        {"Save1.SAV.bak", false, std::nullopt},
        {"Save.SA", false, std::nullopt},
        {"Game1.SAV", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S::IsSaveFileName(c.name), c.isSave) << c.name;
        EXPECT_EQ(S::SaveOrdinalOfName(c.name), c.ordinal) << c.name;
    }
    EXPECT_EQ(S::SaveFileName(42), "Save42.SAV");
}

// A listed save needs a numbered name, a regular file and a header that fits the current game and
// campaign. The order is numeric: as text, Save10 would come before Save2.
TEST_F(SaveFilesTest, ListingKeepsValidSavesByNumber) {
    folder.Write("p/Save3.SAV", SaveFileBytes(ValidSave(2)));
    folder.Write("p/save1.sav", SaveFileBytes(ValidSave(2)));
    folder.Write("p/Save10.SAV", SaveFileBytes(ValidSave(2)));
    folder.Write("p/Save4.SAV", SaveFileBytes(ValidSave(2, 1, "DKX4"))); // another campaign's magic
    SaveFixture wrongSize = ValidSave(2);
    wrongSize.payload.resize(100);
    folder.Write("p/Save5.SAV", SaveFileBytes(wrongSize));
    folder.Write("p/Save6.SAV.old", SaveFileBytes(ValidSave(2)));
    folder.Write("p/SaveX.SAV", SaveFileBytes(ValidSave(2)));
    // A folder with a valid save name must be skipped as well.
    fs::create_directories(folder / "p/Save8.SAV");
    SaveFixture altered = ValidSave(2);
    altered.crc = 1; // inspection reads only the header
    folder.Write("p/Save2.SAV", SaveFileBytes(altered));

    const std::vector<S::SaveInfo> list = S::ScanSaveArchive(folder / "p");
    std::vector<std::int32_t> ordinals;
    for (const S::SaveInfo& info : list)
        ordinals.push_back(info.ordinal);
    EXPECT_EQ(ordinals, (std::vector<std::int32_t>{1, 2, 3, 10}));
    EXPECT_EQ(list[0].path, folder / "p/save1.sav");
    EXPECT_EQ(list[0].year, 2024);
    EXPECT_EQ(list[0].day, 16);
    EXPECT_EQ(list[0].millisecond, 500);
    EXPECT_EQ(S::SavePathForOrdinal(folder / "p", 10), folder / "p/Save10.SAV");
    // Save4.SAV exists, but its header belongs to another campaign, so its number leads to no
    // path.
    EXPECT_EQ(S::SavePathForOrdinal(folder / "p", 4), std::nullopt);
    EXPECT_EQ(S::SavePathForOrdinal(folder / "p", -1), std::nullopt);
    EXPECT_TRUE(S::ScanSaveArchive(folder / "missing").empty());
}

// The spelling that SaveFileName produces wins. It is written second and also sorts between the
// other two, so neither the first nor the last one found would pass by chance.
TEST_F(SaveFilesTest, TwoSpellingsOfOneNumberListOnce) {
    folder.Write("p/save5.sav", SaveFileBytes(ValidSave(2, 1)));
    folder.Write("p/Save5.SAV", SaveFileBytes(ValidSave(2, 2)));
    folder.Write("p/SAVE5.SAV", SaveFileBytes(ValidSave(2, 3)));
    const std::vector<S::SaveInfo> list = S::ScanSaveArchive(folder / "p");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, folder / "p/Save5.SAV");
}

TEST_F(SaveFilesTest, FirstGameHeaderHasNoStageValue) {
    SelectGame(0, 0);
    SaveFixture save = ValidSave(0);
    // A location other than zero shows that this field is read, while the stage value stays 0.
    save.location = 4;
    folder.Write("p/Save0.SAV", SaveFileBytes(save));
    const std::optional<S::SaveInfo> info = S::InspectSave(folder / "p/Save0.SAV");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->location, 4);
    EXPECT_EQ(info->stageValue, 0);
    EXPECT_EQ(ReadFileBytes(folder / "p/Save0.SAV").size(), 36256u);
}

// Result 1 means the contents were refused, 2 that the file could not be read in full, and 0
// success.
TEST_F(SaveFilesTest, DamagedSavesAreRefusedWithoutTouchingTheDestination) {
    SelectGame(1, 0);
    struct Case {
        const char* what;
        ByteVector bytes;
        int result;
        const char* message;
    };
    SaveFixture badMagic = ValidSave(1, 1, "MQX4");
    SaveFixture badCrc = ValidSave(1);
    badCrc.crc = 0xDEADBEEF;
    SaveFixture wrongSize = ValidSave(1);
    wrongSize.payloadSize = 51804;
    ByteVector truncated = SaveFileBytes(ValidSave(1));
    // Leaves the 40 byte header whole and 1000 bytes of payload, so the failure comes after the
    // header has passed; the 20 bytes of the next case stop within the header.
    truncated.resize(40 + 1000);
    ByteVector headerOnly = SaveFileBytes(ValidSave(1));
    headerOnly.resize(20);
    const std::vector<Case> cases = {
        {"bad magic", SaveFileBytes(badMagic), 1, "save archive: invalid save header in"},
        {"bad CRC", SaveFileBytes(badCrc), 1, "save archive: invalid payload checksum in"},
        {"wrong size", SaveFileBytes(wrongSize), 1, "save archive: invalid save header in"},
        {"payload cut short", truncated, 2, "save archive: unable to read payload from"},
        {"header cut short", headerOnly, 2, "save archive: unable to read header from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder.Write("p/Save1.SAV", c.bytes);
        // The filler byte reveals a write to the buffer before the checks are complete.
        std::vector<std::uint8_t> destination(51804, 0xEE);
        EXPECT_EQ(S::ReadSaveFile(path, destination, 51740), c.result);
        EXPECT_EQ(destination, std::vector<std::uint8_t>(51804, 0xEE));
        EXPECT_NE(LogText().find(std::string(c.message) + " '" + path.string() + "'"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(path).size(), c.bytes.size()) << "the file is left as it is";
    }
    std::vector<std::uint8_t> destination(51804, 0xEE);
    EXPECT_EQ(S::ReadSaveFile(folder / "p/none.SAV", destination, 51740), 2);

    const fs::path good = folder.Write("p/Save2.SAV", SaveFileBytes(ValidSave(1, 7)));
    EXPECT_EQ(S::ReadSaveFile(good, destination, 51740), 0);
    EXPECT_EQ(destination[0], 7);
    EXPECT_EQ(destination[51739], 7);
    // The payload fills bytes 0 to 51739, and the 64 spare bytes behind it start here untouched.
    EXPECT_EQ(destination[51740], 0xEE);
    EXPECT_EQ(S::ReadSaveFile(good, destination, 51804), 1) << "expected size differs from the layout";
}

TEST_F(SaveFilesTest, Deletion) {
    // One byte is no valid save, so deletion does not depend on the contents.
    const fs::path path = folder.Write("p/Save1.SAV", "x");
    EXPECT_TRUE(S::DeleteSave(path));
    EXPECT_FALSE(fs::exists(path));
    // The file is already gone, so the second call fails and logs the error checked below.
    EXPECT_FALSE(S::DeleteSave(path));
    const std::string log = LogText();
    EXPECT_NE(log.find("[info] save archive: deleted '" + path.string() + "'"), std::string::npos);
    EXPECT_NE(log.find("[error] save archive: unable to delete '" + path.string() + "'\n"),
              std::string::npos);
}

} // namespace
