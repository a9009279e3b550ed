/*
 * Takes a save through its whole life in a test profile folder: capture of the world into a shared
 * buffer, write to a numbered file, load, and apply to a world changed in between. The fixture
 * supplies what capture reads, a script instance with its model and type table plus the
 * persistent-state table, and the tests compare file bytes, globals and log text. SaveStage ties
 * the steps together: capture sets 1, a load sets 2, and applying returns it to 0, so the calls
 * must come in that order. SlotResults holds 1 for success and 2 for failure, while SaveStatus
 * gives the reason.
 */
#include "profiles/SaveSlots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "ProfileTestBase.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "profiles/Crc32.h"
#include "profiles/PlayTime.h"
#include "profiles/ProfileFile.h"
#include "profiles/SaveFiles.h"
#include "support/FileSizeLimit.h"
#include "support/ProfileFixtures.h"
#include "world/containers/WorldSession.h"
#include "world/persistent/PersistentState.h"
#include "world/persistent/PersistentStateTable.h"

namespace {

using namespace Karnwick::Testing;
namespace S = Engine::Saves;
namespace P = Engine::Profiles;
namespace AI = Engine::AI;
namespace PS = Engine::World::PersistentState;
namespace fs = std::filesystem;

// A world script instance with three saved variables (an int, a 3-float vector with one extra word,
// and an int array of 4) around one that is not saved.
class SaveSlotsTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // The type table is shared by the whole process, so the old one is kept for TearDown, and
        // the test starts from an empty table in which just the types used here have a size.
        savedTypeTable = AI::TypeTable;
        AI::TypeTable = {};
        // The element size sits in the upper 16 bits: type 1 takes 4 bytes, type 3 takes 12 and
        // type 7 takes 52.
        AI::TypeTable[1] = 4 << 16;
        AI::TypeTable[3] = 12 << 16;
        AI::TypeTable[7] = 52 << 16;
        // As a signed value, the upper half is -1, which capture has to refuse.
        AI::TypeTable[9] = static_cast<std::int32_t>(0xFFFF0000u); // a negative element size
        model.variableSet = &variables;
        // Fields are byte offset, element count, type and flags. Bit 30 of the count marks the
        // extra word, so the vector takes 12 + 4 = 16 bytes, from 8 to 24, and the array takes 4 x
        // 4 = 16, from 24 to 40. The entry at 4 lacks the saved flag, so a save skips it and a
        // load leaves it alone.
        variables.descriptors = {
            {0, 1, 1, AI::SavedVariableFlag},
            {4, 1, 1, 0},
            {8, 1u | 1u << 30, 3, AI::SavedVariableFlag},
            {24, 4, 1, AI::SavedVariableFlag | 0x01},
            {44, 1, 33, 0}, // the scripts' option bits, which carry the vibration setting
        };
        // The ids run parallel to the descriptors, so the nonzero one belongs to the fifth entry,
        // the option bits at offset 44. Reordering the descriptors means moving it too.
        variables.nameIds = {0, 0, 0, 0, 0x3AC62488};
        instance.model = &model;
        instance.liveVariables.assign(64, 0);
        // The session is given the address of a fixture member, so TearDown must clear it before
        // the fixture is destroyed.
        Engine::World::Session().worldScriptInstance = &instance;
        PS::Table() = {};
        AI::Natives::StageValue = 0;
        AI::Natives::TransitionValue = 0;
        Clock() = {};
        // The save stage and the current location outlive a test, so they are put back to 0 and -1
        // here.
        S::ResetSaveState();
    }
    void TearDown() override {
        Engine::World::Session().worldScriptInstance = nullptr;
        AI::TypeTable = savedTypeTable;
        Clock() = {};
        ProfileTest::TearDown();
    }

    // An active profile of the current game and campaign.
    void ActivateProfile(const P::UnlockWords& words = {}) {
        // Folder name, tag and progress word count come from the current game's layout, so
        // SelectGame has to run before this helper. A layout without progress words gets a profile
        // with no chunk.
        const P::ProfileLayout& layout = P::CurrentLayout();
        const fs::path path = folder / std::string(layout.folderName) / "Ann" / "Profile.DAT";
        std::vector<ProfileChunkFixture> chunks;
        if (layout.progressWordCount != 0)
            chunks.push_back({16, P::BuildProgressChunk(words, layout), {}});
        folder.Write(InProfile("Profile.DAT"), ProfileFileBytes(layout.profileTag, "Ann", chunks));
        P::SetActiveProfile("Ann", path, 0);
    }
    // A file name in the profile folder, relative to the working folder.
    static std::string InProfile(std::string_view name) {
        return std::string(P::CurrentLayout().folderName) + "/Ann/" + std::string(name);
    }
    fs::path ProfileFolder() const { return folder / std::string(P::CurrentLayout().folderName) / "Ann"; }
    void FillWorld() {
        // A byte holds its offset plus one, so its value in the file tells where it came from: 9
        // was variable byte 8.
        for (std::size_t i = 0; i < instance.liveVariables.size(); ++i)
            instance.liveVariables[i] = static_cast<std::uint8_t>(i + 1);
        PS::SaveTable& table = PS::Table();
        // Multiples of 7 modulo 256, so record byte 1 is 7, the value looked for behind the count
        // words.
        for (std::size_t i = 0; i < table.records.size(); ++i)
            table.records[i] = static_cast<std::uint8_t>(i * 7);
        // These count records, while the file stores sizes in bytes: 3 x 12 = 36 and 2 x 36 = 72.
        table.count12 = 3;
        table.count36 = 2;
    }
    static std::uint32_t PayloadWord(std::size_t offset) {
        return ReadU32(std::span<const std::uint8_t>(S::SaveBuffer().data(), S::SaveBuffer().size()), offset);
    }

    static Engine::Core::Clock::State& Clock() { return Engine::Core::Clock::Data(); }

    AI::VariableSet variables;
    AI::Model model;
    AI::Instance instance;
    std::array<std::int32_t, AI::TypeCount> savedTypeTable{};
};

TEST_F(SaveSlotsTest, WrittenSavesHaveEachGamesSizeAndRoundTrip) {
    // File sizes include the header, 36 bytes in game 0 and 40 in the others, which leaves
    // payloads of 36220, 51740 and 51804 bytes. The other two offsets are relative to the payload.
    struct Case {
        int game;
        std::size_t fileSize;
        std::size_t area;       // first byte of the saved AI variables
        std::size_t countWords; // offset of the first count word
    } cases[] = {{0, 36256, 16, 216}, {1, 51780, 32, 132}, {2, 51844, 44, 196}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        SelectGame(c.game, 0);
        // A 1 left over from the previous game would satisfy the result checks below without a
        // write having succeeded.
        S::SlotResults = {};
        // Applying the save in the previous round moved the base to 61 s and the offset to 5 s.
        // Without this reset the next game would save 61 + 61.5 - 5 = 117 seconds instead of 61.
        Clock().playTimeBase = Clock().savedFrozenOffsetTotal = 0;
        ActivateProfile();
        FillWorld();
        AI::Natives::StageValue = 5;
        Clock().gameMicros = 61'500'000;
        S::CaptureSaveState();
        ASSERT_EQ(S::SaveStage, 1);
        // 77 ends up at payload offset 8 and 112 in word 0. Slot -1 asks for a new file, which is
        // Save0.SAV in a folder without saves.
        S::WriteSaveSlot(77, 112, -1);
        ASSERT_EQ(S::SlotResults.save, 1);
        EXPECT_EQ(S::SaveStatus, 0);
        EXPECT_EQ(S::SaveStage, 1) << "the captured state can be written again";
        EXPECT_EQ(P::Active().saveCount, 1u);

        const std::string file = ReadFileBytes(ProfileFolder() / "Save0.SAV");
        ASSERT_EQ(file.size(), c.fileSize);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                                  file.size());
        // The header ends with the payload's CRC and then its size, so both are addressed
        // backwards from the end of the header, whatever its length.
        const std::size_t header = c.game == 0 ? 36 : 40;
        const std::size_t payloadSize = c.fileSize - header;
        EXPECT_EQ(file.substr(0, 4), "SAV4");
        EXPECT_EQ(ReadU32(bytes, header - 8), Engine::Saves::Crc32(bytes.data() + header, payloadSize));
        EXPECT_EQ(ReadU32(bytes, header - 4), payloadSize);
        const auto payload = bytes.subspan(header);
        EXPECT_EQ(ReadU32(payload, 4), 61u) << "play seconds";
        EXPECT_EQ(ReadU32(payload, 8), 77u);
        EXPECT_EQ(ReadU32(payload, 12), P::CurrentLayout().saveFormatWord);
        // Game 0 stores the argument alone. Game 1 adds the stage from bit 6 up: 5 << 6 | 112 =
        // 368. Game 2 puts the argument there a second time instead of the stage: 112 << 6 | 112 =
        // 7280.
        const std::uint32_t word0 = c.game == 0 ? 112u : c.game == 1 ? (5u << 6 | 112u) : (112u << 6 | 112u);
        EXPECT_EQ(ReadU32(payload, 0), word0);
        // The saved variables back to back: 4 bytes at 0, 16 bytes at 8, 16 bytes at 24.
        EXPECT_EQ(payload[c.area], 1);
        // Live byte 8 lands at area offset 4, because the unsaved bytes 4 to 7 take no room in the
        // file.
        EXPECT_EQ(payload[c.area + 4], 9);
        EXPECT_EQ(payload[c.area + 20], 25);
        // The saved variables use 4 + 16 + 16 = 36 bytes, and the byte after them is zero, not the
        // next live one.
        EXPECT_EQ(payload[c.area + 36], 0);
        // Game 0 has a size word for the 36-byte records alone, so its records start 4 bytes after
        // that word. The other games store both sizes, and their records start 8 bytes after the
        // first.
        if (c.game == 0) {
            EXPECT_EQ(ReadU32(payload, 216), 72u);
            EXPECT_EQ(payload[220 + 1], 7);
        } else {
            EXPECT_EQ(ReadU32(payload, c.countWords), 36u);
            EXPECT_EQ(ReadU32(payload, c.countWords + 4), 72u);
            EXPECT_EQ(payload[c.countWords + 8 + 1], 7);
        }

        // Change the world, then load the save back and apply it.
        const std::vector<std::uint8_t> savedVariables = instance.liveVariables;
        // 0xCC lies outside the 1 to 64 written by FillWorld, so a restored byte cannot be
        // confused with one left alone.
        std::fill(instance.liveVariables.begin(), instance.liveVariables.end(), 0xCC);
        PS::Table().records.fill(0);
        PS::Table().count12 = PS::Table().count36 = 0;
        S::LoadSaveSlot(0);
        ASSERT_EQ(S::SlotResults.load, 1);
        ASSERT_EQ(S::SaveStage, 2);
        AI::Natives::StageValue = 0;
        // A clock unlike the one at capture shows that play time resumes from the saved 61 s and
        // does not follow the game clock's own value.
        Clock().gameMicros = 5'000'000;
        S::ApplyLoadedSave();
        EXPECT_EQ(S::SaveStage, 0);
        EXPECT_TRUE(std::equal(instance.liveVariables.begin(), instance.liveVariables.begin() + 4,
                               savedVariables.begin()));
        EXPECT_EQ(instance.liveVariables[4], 0xCC) << "unsaved variables keep their value";
        // One comparison covers the vector and the array, which lie side by side in bytes 8 to 39.
        EXPECT_TRUE(std::equal(instance.liveVariables.begin() + 8, instance.liveVariables.begin() + 40,
                               savedVariables.begin() + 8));
        EXPECT_EQ(PS::Table().count36, 2u);
        // Game 0 has no size word for the 12-byte records, so their count comes back as 0 although
        // 3 were in the table at capture.
        EXPECT_EQ(PS::Table().count12, c.game == 0 ? 0u : 3u);
        EXPECT_EQ(PS::Table().records[1], 7);
        EXPECT_EQ(S::CurrentPlaySeconds(), 61u);
        std::uint32_t options = 0;
        std::memcpy(&options, instance.liveVariables.data() + 44, 4);
        // Bit 0x100 is clear in 0xCCCCCCCC and may be set by the vibration setting; the other 31
        // bits must come through unchanged.
        EXPECT_EQ(options & ~0x100u, 0xCCCCCCCCu & ~0x100u);
        EXPECT_EQ((options & 0x100u) != 0, Engine::Config::CurrentSettings().input.vibrationEnabled)
            << "the vibration setting mirrored into the scripts' option bits";
        if (c.game != 0) {
            // The six bits from bit 6 up are read back as the stage. For game 1, 368 >> 6 is 5;
            // for game 2, 7280 >> 6 is 113, and 113 & 63 is 49.
            EXPECT_EQ(AI::Natives::StageValue, static_cast<std::int32_t>((word0 >> 6) & 63));
        }
        // With Save0.SAV left behind, a later round in the same folder would write Save1.SAV, and
        // the checks above would read the old file.
        fs::remove_all(ProfileFolder());
    }
}

TEST_F(SaveSlotsTest, WritingWithoutCaptureChangesNothing) {
    ActivateProfile();
    // An active profile is not enough: the stage is still 0, so there is no captured state to
    // write.
    S::WriteSaveSlot(0, 1, -1);
    EXPECT_EQ(S::SlotResults.save, 2);
    EXPECT_EQ(S::SaveStatus, 1);
    EXPECT_FALSE(fs::exists(ProfileFolder() / "Save0.SAV"));
    EXPECT_NE(LogText().find("[error] save: no active profile or prepared game state"), std::string::npos);
}

TEST_F(SaveSlotsTest, OrdinalsAreTheNumbersInTheFileNames) {
    ActivateProfile();
    // The second fixture argument marks the file's contents: payload byte 100 of Save5.SAV, built
    // with 3, reads back as 3. That is how a replaced save is told from an untouched one.
    folder.Write(InProfile("Save0.SAV"), SaveFileBytes(ValidSave(2, 1)));
    folder.Write(InProfile("Save9.SAV"), SaveFileBytes(ValidSave(2, 2)));
    S::CaptureSaveState();

    // A save that appears between listing and writing does not move the target.
    folder.Write(InProfile("Save5.SAV"), SaveFileBytes(ValidSave(2, 3)));
    // Slot 9 means the number in Save9.SAV and not a position in the list, which has just three
    // saves at this point.
    S::WriteSaveSlot(0, 1, 9);
    EXPECT_EQ(S::SlotResults.save, 1);
    std::vector<std::uint8_t> buffer(51804);
    ASSERT_EQ(S::ReadSaveFile(ProfileFolder() / "Save9.SAV", buffer, 51804), 0);
    // In this layout the variables start at 44 and fill 36 bytes, so payload byte 100 lies beyond
    // them and is 0 in a fresh save.
    EXPECT_EQ(buffer[100], 0) << "Save9 holds the new save";
    ASSERT_EQ(S::ReadSaveFile(ProfileFolder() / "Save5.SAV", buffer, 51804), 0);
    EXPECT_EQ(buffer[100], 3) << "Save5 is untouched";

    // An explicit number must belong to an existing save. Here 0, 5 and 9 exist, so 2 is refused
    // and no file is created for it.
    S::WriteSaveSlot(0, 1, 2);
    EXPECT_EQ(S::SlotResults.save, 2);
    EXPECT_NE(LogText().find("[error] save: slot ordinal 2 is unavailable"), std::string::npos);

    // New saves fill the lowest free number, never one another spelling already holds.
    folder.Write(InProfile("save1.sav"), "not a save");
    // Numbers 0 and 1 are taken, the latter by a name in another case, which a case-insensitive
    // file system would treat as the same file. The first free number is therefore 2.
    S::WriteSaveSlot(0, 1, -1);
    EXPECT_TRUE(fs::exists(ProfileFolder() / "Save2.SAV"));
    S::WriteSaveSlot(0, 1, -1);
    EXPECT_TRUE(fs::exists(ProfileFolder() / "Save3.SAV"));
    // The count covers the files that hold a save: 0, 2, 3, 5 and 9. The text in save1.sav blocks
    // its number without adding to the total.
    EXPECT_EQ(P::Active().saveCount, 5u);
}

TEST_F(SaveSlotsTest, TheCurrentLocationIsThatOfTheSaveLastWrittenOrLoaded) {
    EXPECT_EQ(S::CurrentLocationIndex, -1);
    ActivateProfile();
    SaveFixture listed = ValidSave(2, 1);
    listed.location = 12;
    folder.Write(InProfile("Save0.SAV"), SaveFileBytes(listed));
    S::CaptureSaveState();
    // The location is in the low six bits: 94 & 63 = 30.
    S::WriteSaveSlot(0, 64 + 30, -1);
    ASSERT_EQ(S::SlotResults.save, 1);
    EXPECT_EQ(S::CurrentLocationIndex, 30);
    S::WriteSaveSlot(0, 48, -1);
    EXPECT_EQ(S::CurrentLocationIndex, -1) << "a location beyond the limit is recorded as none";
    // The two writes above went to new files, so Save0.SAV is still the prepared fixture, and 12
    // shows that the location was read from it.
    S::LoadSaveSlot(0);
    ASSERT_EQ(S::SlotResults.load, 1);
    EXPECT_EQ(S::CurrentLocationIndex, 12);
    S::LoadSaveSlot(7);
    EXPECT_EQ(S::CurrentLocationIndex, 12) << "a failed load keeps it";
    S::ResetSaveState();
    EXPECT_EQ(S::CurrentLocationIndex, -1);
}

TEST_F(SaveSlotsTest, SaveLocations) {
    // Game 0 translates codes instead of masking them: 112 & 63 would be 48, but the index is 4,
    // and the unknown code 999 gives 0. In game 2 the low six bits count from 1 to 47, with -1 for
    // 0 and 48. Game 1 depends on the campaign too: the first refuses 54, the second accepts 63.
    struct Case {
        int game;
        int campaign;
        std::int32_t b;
        std::int32_t location;
    } cases[] = {
        {0, 0, 112, 4}, {0, 0, 11, 1},          {0, 0, 0, 0},   {0, 0, 111, 3},
        {0, 0, 999, 0}, {0, 0, 821 + 4096, 42}, {2, 0, 48, -1}, {2, 0, 0, -1},
        {2, 0, 47, 47}, {2, 0, 64 + 5, 5},      {1, 0, 54, -1}, {1, 1, 63, 63},
    };
    for (const Case& c : cases) {
        SelectGame(c.game, c.campaign);
        EXPECT_EQ(S::SaveLocation(c.b), c.location) << c.game << "/" << c.b;
    }
}

TEST_F(SaveSlotsTest, LoadedUnlocksOnlyRaiseTheProfile) {
    ActivateProfile({5, 5, 5, 5, 5, 5, 5});
    Engine::Menu::ApplyUnlocks({5, 5, 5, 5, 5, 5, 5});
    const fs::path profile = P::Active().path;
    S::CaptureSaveState();
    // Capture saw fives and the write sees ones. Neither is above the profile's fives, so loading
    // has nothing to raise and the file must stay the same byte for byte.
    Engine::Menu::ApplyUnlocks({1, 1, 1, 1, 1, 1, 1});
    S::WriteSaveSlot(0, 1, -1);
    Engine::Menu::ApplyUnlocks({5, 5, 5, 5, 5, 5, 5});
    const std::string before = ReadFileBytes(profile);
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    EXPECT_EQ(ReadFileBytes(profile), before) << "lower saved words leave the profile untouched";

    Engine::Menu::ApplyUnlocks({9, 1, 1, 1, 1, 1, 9});
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, 0);
    Engine::Menu::ApplyUnlocks({5, 5, 5, 5, 5, 5, 5});
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    // Words merge by maximum: 9 against 5 gives 9, and 1 against 5 stays 5. The result has to
    // reach the profile file as well as the menu.
    EXPECT_EQ(Engine::Menu::CollectUnlockWords(), (Engine::Menu::UnlockWords{9, 5, 5, 5, 5, 5, 9}));
    EXPECT_EQ(P::ReadProfileFile(profile).words, (P::UnlockWords{9, 5, 5, 5, 5, 5, 9}));
}

TEST_F(SaveSlotsTest, FirstGameOfTheSecondMergesUnlockBits) {
    SelectGame(1, 0);
    ActivateProfile();
    // Here words merge by OR, since they are sets of bits: 0x0F with 0xF0 gives 0xFF, where a
    // maximum would give 0xF0 and lose four unlocks.
    Engine::Menu::ApplyUnlocks({0x0F, 0, 0, 0x100, 0, 0, 0});
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    Engine::Menu::ApplyUnlocks({0xF0, 1, 0, 0, 0, 0, 0});
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    EXPECT_EQ(Engine::Menu::CollectUnlockWords(), (Engine::Menu::UnlockWords{0xFF, 1, 0, 0x100, 0, 0, 0}));
}

TEST_F(SaveSlotsTest, CountsOutOfRangeRestoreNoRecords) {
    ActivateProfile();
    FillWorld();
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    const fs::path path = ProfileFolder() / "Save0.SAV";
    std::string bytes = ReadFileBytes(path);
    auto* raw = reinterpret_cast<std::uint8_t*>(bytes.data());
    ByteWriter counts;
    // 48012 is 4001 x 12 and 3636 is 101 x 36. Together they need 51648 bytes, but after the two
    // size words at 196 the 51804-byte payload has 51600 left.
    counts.U32(48012).U32(3636);
    std::copy(counts.Data().begin(), counts.Data().end(), raw + 40 + 196);
    // The CRC at header offset 32, low byte first, has to match the edited payload; otherwise the
    // load would stop at the checksum and the counts would not be tested.
    const std::uint32_t crc = Engine::Saves::Crc32(raw + 40, 51804);
    for (int i = 0; i < 4; ++i)
        raw[32 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    folder.Write(InProfile("Save0.SAV"), bytes);
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    EXPECT_EQ(PS::Table().count12, 0u);
    EXPECT_EQ(PS::Table().count36, 0u);

    // In-range counts: bit 7 of the fifth byte of each restored 12-byte record is cleared.
    PS::Table().records.fill(0xFF);
    // Two records cover bytes 0 to 23, so their fifth bytes are at 4 and 16. Byte 28 would be the
    // fifth of a third record and keeps its 0xFF.
    PS::Table().count12 = 2;
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, 0);
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    EXPECT_EQ(PS::Table().records[4], 0x7F);
    EXPECT_EQ(PS::Table().records[16], 0x7F);
    EXPECT_EQ(PS::Table().records[28], 0xFF);
}

TEST_F(SaveSlotsTest, SavesCarryStoredPersistentStateRecords) {
    SelectGame(2, 0);
    ActivateProfile();
    std::shared_ptr<PS::Record> kept;
    std::shared_ptr<PS::Record> loose;
    // Mode 1 creates a plain record, backed by a 12-byte table entry, and mode 2 an extended one
    // of 36 bytes. Mode 0, used after the load, looks up a record without asking for a kind.
    PS::Acquire(0x500, kept, 1);
    PS::Acquire(0x501, loose, 2);
    kept->value = 41;
    kept->flag2 = true;
    PS::Store(*kept);
    loose->value = 9; // never stored: the save keeps its empty entry
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    ASSERT_EQ(S::SlotResults.save, 1);

    // Changed after the write, so that the 41 found later must come from the save and not from the
    // live record.
    kept->value = 1000;
    S::LoadSaveSlot(0);
    S::ApplyLoadedSave();
    EXPECT_TRUE(PS::Records().empty()) << "loading a save empties the map";
    std::shared_ptr<PS::Record> found;
    ASSERT_TRUE(PS::Acquire(0x500, found, 0));
    // The old record is still held by kept, so its address cannot have been reused and a different
    // pointer proves a new record.
    EXPECT_NE(found, kept);
    EXPECT_EQ(found->value, 41u);
    EXPECT_TRUE(found->flag2 && found->stored);
    ASSERT_TRUE(PS::Acquire(0x501, found, 0));
    EXPECT_TRUE(found->extended);
    EXPECT_EQ(found->value, 0u);
    EXPECT_EQ(PS::Table().count12, 1u);
    EXPECT_EQ(PS::Table().count36, 1u);
    // SetUp empties the table but not the map of records, so the two found here would otherwise
    // carry over into the next test.
    PS::Clear();
}

TEST_F(SaveSlotsTest, ReadOnlySavesAreNotReplaced) {
    ActivateProfile();
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    const fs::path path = ProfileFolder() / "Save0.SAV";
    const std::string before = ReadFileBytes(path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    // The new state differs from the one already saved, so a file replaced despite its permissions
    // would show up in the byte comparison.
    FillWorld();
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, 0);
    EXPECT_EQ(S::SaveStatus, 2);
    EXPECT_EQ(S::SlotResults.save, 2);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_NE(LogText().find("[error] save archive: unable to create '" + path.string() + "'"),
              std::string::npos);
}

TEST_F(SaveSlotsTest, WriteFailingPartWayKeepsTheOldSave) {
    ActivateProfile();
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    const fs::path path = ProfileFolder() / "Save0.SAV";
    const std::string before = ReadFileBytes(path);
    FillWorld();
    S::CaptureSaveState();
    {
        // The save takes 51844 bytes, so the write starts and then fails at the limit. The inner
        // scope lifts the limit before the results are checked.
        FileSizeLimit limit(16384);
        S::WriteSaveSlot(0, 1, 0);
    }
    EXPECT_EQ(S::SaveStatus, 1);
    EXPECT_EQ(S::SlotResults.save, 2);
    EXPECT_EQ(ReadFileBytes(path), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ProfileFolder()))
        ++files;
    EXPECT_EQ(files, 2u) << "Profile.DAT and Save0.SAV, no temporary file";
    EXPECT_NE(LogText().find("[error] save archive: unable to write '" + path.string() + "'"),
              std::string::npos);
}

TEST_F(SaveSlotsTest, LoadFailuresReportTheirStatus) {
    // With no profile active there is no folder to look in, which gives status 3 before any slot
    // is searched.
    S::LoadSaveSlot(0);
    EXPECT_EQ(S::SlotResults.load, 2);
    EXPECT_EQ(S::SaveStatus, 3);
    EXPECT_NE(LogText().find("[error] load: no active player profile"), std::string::npos);

    ActivateProfile();
    S::LoadSaveSlot(0);
    EXPECT_NE(LogText().find("[error] load: slot ordinal 0 is unavailable"), std::string::npos);

    SaveFixture badCrc = ValidSave(2);
    // A checksum that does not match the payload gives status 4 and leaves the stage at 0, so the
    // rejected data cannot be applied.
    badCrc.crc = 5;
    folder.Write(InProfile("Save0.SAV"), SaveFileBytes(badCrc));
    S::LoadSaveSlot(0);
    EXPECT_EQ(S::SaveStatus, 4);
    EXPECT_EQ(S::SaveStage, 0);
    S::ApplyLoadedSave(); // nothing to apply
    EXPECT_EQ(S::SaveStage, 0);
}

TEST_F(SaveSlotsTest, ModelsThatBreakTheLayoutThrowAndChangeNothing) {
    // With one-byte-exact limits in mind: 252 + 2 x 4 = 260 passes the end of the 256-byte block.
    // 3 x 52 = 156 fits the block but not the file, where at most 152 bytes lie between the
    // variables at 44 and the size words at 196.
    struct Case {
        const char* what;
        AI::VariableDescriptor variable;
        const char* message;
    } cases[] = {
        {"type index", {0, 1, 29, AI::SavedVariableFlag}, "Invalid saved AI variable type"},
        {"negative size", {0, 1, 9, AI::SavedVariableFlag}, "Invalid saved AI variable size"},
        {"past the block",
         {252, 2, 1, AI::SavedVariableFlag},
         "Saved AI variables exceed instance or save storage"},
        {"past the area",
         {0, 3, 7, AI::SavedVariableFlag},
         "Saved AI variables exceed instance or save storage"},
    };
    instance.liveVariables.assign(256, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        variables.descriptors = {c.variable};
        try {
            S::CaptureSaveState();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // A throw part way must not leave the stage at 1, or a half-filled buffer could be written
        // as a save.
        EXPECT_EQ(S::SaveStage, 0);
    }

    ActivateProfile();
    variables.descriptors = {{0, 1, 1, AI::SavedVariableFlag}};
    S::CaptureSaveState();
    S::WriteSaveSlot(0, 1, -1);
    S::LoadSaveSlot(0);
    // The save itself is valid; the model changes after the load. Apply has to check the
    // descriptors before it touches anything, or the stage would already have lost its 33.
    variables.descriptors = {{0, 1, 29, AI::SavedVariableFlag}};
    AI::Natives::StageValue = 33;
    EXPECT_THROW(S::ApplyLoadedSave(), std::runtime_error);
    EXPECT_EQ(AI::Natives::StageValue, 33) << "nothing was applied";
}

TEST_F(SaveSlotsTest, PlayTime) {
    Clock().gameMicros = 10'000'000;
    Clock().playTimeBase = 3'000'000;
    Clock().savedFrozenOffsetTotal = 4'000'000;
    // Play time is base plus game clock minus frozen offset: 3 + 10 - 4 = 9 seconds. With an
    // offset of 14 the sum is -1, which is clamped before it becomes unsigned.
    EXPECT_EQ(S::CurrentPlaySeconds(), 9u);
    Clock().savedFrozenOffsetTotal = 14'000'000;
    EXPECT_EQ(S::CurrentPlaySeconds(), 0u) << "negative play time counts as 0";

    // Applying a save ends a freeze of any depth, then counts on from the saved seconds.
    Clock().freezeDepth = 3;
    Clock().frozenGameMicros = 8'000'000;
    S::RestorePlayTime(100);
    EXPECT_EQ(Clock().freezeDepth, 0);
    EXPECT_EQ(Clock().frozenGameMicros, -1);
    // The saved seconds become the base and the current clock becomes the offset, so the clock
    // cancels out at this moment: 100 + 10 - 10 = 100.
    EXPECT_EQ(Clock().playTimeBase, 100'000'000);
    EXPECT_EQ(Clock().savedFrozenOffsetTotal, 10'000'000);
    EXPECT_EQ(S::CurrentPlaySeconds(), 100u);
}

} // namespace
