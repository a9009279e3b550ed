// The saved-game entries both pages list: newest first, equal times in the scan's order, the row texts,
// the first game's percent and the second game's picture keys.
#include "menus/pages/SavePagesFixture.h"

#include "menus/pages/SaveEntries.h"

#include "archive/CampaignOverlays.h"
#include "menus/MenuImages.h"
#include "profiles/SaveSlots.h"
#include "resources/textures/Texture.h"
#include "support/StringTableFake.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::SavePagesTest;

using SaveEntriesTest = SavePagesTest;

// Keeps the list's order, so one comparison checks both which saves were listed and how they were
// sorted.
std::vector<std::int32_t> Ordinals(const std::vector<Engine::Saves::SaveEntry>& entries) {
    std::vector<std::int32_t> out;
    for (const Engine::Saves::SaveEntry& entry : entries)
        out.push_back(entry.ordinal);
    return out;
}

// WriteSave takes year, month, day, hour, minute, second and millisecond, and each save here
// differs in another of the smaller fields. Saves 0 and 1 are one millisecond apart, so 1 comes
// before 0. Save 3 has 59, 59 and 999 in its last fields and is still the oldest, because its hour
// 8 is compared before them.
TEST_F(SaveEntriesTest, SavesOfOneDayAreOrderedDownToTheMillisecondNewestFirst) {
    UseGame(2);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    WriteSave(1, {2024, 7, 3, 9, 5, 0, 1});
    WriteSave(2, {2024, 7, 3, 10, 0, 0, 0});
    WriteSave(3, {2024, 7, 3, 8, 59, 59, 999});
    WriteSave(4, {2024, 7, 3, 9, 4, 59, 0});
    WriteSave(5, {2024, 7, 3, 9, 5, 1, 0});
    std::vector<Engine::Saves::SaveEntry> entries;
    Menu::ReloadSaveEntries(entries);
    EXPECT_EQ(Ordinals(entries), (std::vector<std::int32_t>{2, 5, 1, 0, 4, 3}));
}

// The four equal saves are written as 7, 2, 11, 0, so the order of writing cannot produce the
// expected 0, 2, 7, 11. Save 11 also shows that ordinals compare as numbers, since as text it
// would come before 2. Save 3 is one millisecond newer, across the change of year, and leads the
// list.
TEST_F(SaveEntriesTest, EqualTimesKeepTheScansAscendingOrdinalsAtEveryOpening) {
    UseGame(1);
    ActivateProfile();
    for (const int ordinal : {7, 2, 11, 0})
        WriteSave(ordinal, {2023, 12, 31, 23, 59, 59, 999});
    WriteSave(3, {2024, 1, 1, 0, 0, 0, 0});
    // The second pass starts from a fresh vector, so equal times must come out the same when the
    // list is built again.
    for (int opening = 0; opening < 2; ++opening) {
        std::vector<Engine::Saves::SaveEntry> entries;
        Menu::ReloadSaveEntries(entries);
        EXPECT_EQ(Ordinals(entries), (std::vector<std::int32_t>{3, 0, 2, 7, 11}));
    }
}

TEST_F(SaveEntriesTest, NoProfileListsNothingAndADamagedSaveIsLeftOut) {
    UseGame(0);
    // The vector starts with two entries, so an empty result proves that a reload replaces the old
    // contents even when there is no profile.
    std::vector<Engine::Saves::SaveEntry> entries(2);
    Menu::ReloadSaveEntries(entries);
    EXPECT_TRUE(entries.empty());
    ActivateProfile();
    WriteSave(0, {2024, 1, 1, 0, 0, 0, 0});
    // The file has a valid save name but contents too short to be read, and the scan must skip it
    // without losing save 0.
    Karnwick::Testing::WriteFixtureFile(SavePath(1), "SAV4 too short");
    Menu::ReloadSaveEntries(entries);
    EXPECT_EQ(Ordinals(entries), (std::vector<std::int32_t>{0}));
}

TEST_F(SaveEntriesTest, RowsShowTheDateMonthFirstTheLocationAndTheFirstGamesPercent) {
    // hasPercent is kept apart from percent because 0 can be a real value: savepoint 0 shows 0
    // percent, while savepoint 43 shows none.
    struct Case {
        int game;
        std::int32_t savepoint;
        bool hasPercent;
        std::uint16_t percent;
    };
    // In the first game, savepoints 0 to 42 have a percent, and -1 and 43 lie just outside at
    // either end. The other two games show none even for savepoint 2, which has one in the first
    // game.
    for (const Case c : {Case{0, 1, true, 2}, Case{0, 2, true, 2}, Case{0, 0, true, 0}, Case{0, 3, true, 5},
                         Case{0, 42, true, 98}, Case{0, 43, false, 0}, Case{0, -1, false, 0},
                         Case{1, 2, false, 0}, Case{2, 2, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " savepoint " << c.savepoint);
        UseGame(c.game);
        Engine::Saves::SaveEntry entry;
        entry.year = 2024;
        entry.month = 7;
        entry.day = 3;
        entry.hour = 9;
        entry.minute = 5;
        // With 59 seconds the row must still read 09:05, so the time is cut to the minute and not
        // rounded up.
        entry.second = 59;
        entry.location = c.savepoint;
        const std::vector<Engine::UI::SavedGameEntry> rows = Menu::BuildSavedGameRows(nullptr, {entry});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].date, "07/03/2024 09:05");
        EXPECT_EQ(rows[0].description, "") << "no loader, no location text";
        EXPECT_EQ(rows[0].hasPercentage != 0, c.hasPercent);
        EXPECT_EQ(rows[0].percentage, c.percent);
    }
    EXPECT_EQ(Menu::SavepointCompletion.size(), 42u);
    EXPECT_EQ(Menu::SavepointCompletion[20], 46);
}

// Location 2 picks the third savepoint text, "Docks". Stage value 1 also picks the third region
// text, "Palace", so the region is read one place after the stage value. Only the second game puts
// the region on a line above the savepoint.
TEST_F(SaveEntriesTest, LocationTextsComeFromTheSavepointAndRegionTables) {
    Karnwick::Testing::AddStringTable(loader, 0x0B004F7D, {"", "Gate", "Docks"});
    Karnwick::Testing::AddStringTable(loader, 0xAC008878, {"Nowhere", "Harbour", "Palace"});
    Engine::Saves::SaveEntry entry;
    entry.location = 2;
    entry.stageValue = 1;
    UseGame(0);
    EXPECT_EQ(Menu::SaveLocationText(&loader, entry), "Docks");
    UseGame(1);
    EXPECT_EQ(Menu::SaveLocationText(&loader, entry), "Palace\nDocks");
    entry.location = 0;
    EXPECT_EQ(Menu::SaveLocationText(&loader, entry), "Palace")
        << "no second line for an empty savepoint text";

    // An index of -1 gives no text. Index 1 gives "Gate" in both games, so the current location
    // has no region line even in the second game.
    Engine::Saves::CurrentLocationIndex = -1;
    EXPECT_EQ(Menu::CurrentLocationText(&loader), "");
    Engine::Saves::CurrentLocationIndex = 1;
    EXPECT_EQ(Menu::CurrentLocationText(&loader), "Gate");
    UseGame(0);
    EXPECT_EQ(Menu::CurrentLocationText(&loader), "Gate");
    EXPECT_EQ(Menu::CurrentLocationText(nullptr), "");
}

TEST_F(SaveEntriesTest, TheSecondGamesPictureKeys) {
    UseGame(1);
    struct Case {
        std::int32_t savepoint;
        std::optional<std::uint32_t> key;
    };
    // Savepoints 1 and 46 are the ends of a run whose key is 0xAC004BB7 plus the savepoint: 46
    // gives 0xAC004BE5. Savepoint 47 already leaves the run with a key of its own, and 52 and 53
    // share one.
    for (const Case c : {Case{52, 0xAC00B7D9u}, Case{53, 0xAC00B7D9u}, Case{1, 0xAC004BB8u},
                         Case{46, 0xAC004BE5u}, Case{47, 0xAC008886u}, Case{50, 0xAC00A2D1u},
                         Case{51, 0xAC00B273u}, Case{60, std::nullopt}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.savepoint);
        EXPECT_EQ(Menu::SavepointImageKey(c.savepoint), c.key);
    }
}

// The alternative campaign's picture is the menu pack's texture 0xAC0011EC, only while the menu pack
// holds it: a texture of that key elsewhere does not count.
TEST_F(SaveEntriesTest, TheAlternativeCampaignsPictureComesFromTheMenuPack) {
    UseGame(1);
    // The campaign and the menu pack are global, so both are kept here and put back at the end.
    // The checks between are EXPECTs, which do not end the test when they fail.
    const std::uint32_t savedCampaign = vur::Archive::CurrentCampaign();
    Menu::ImageStore savedPack = std::move(Menu::PackImages());
    // A moved-from container may hold anything, so it is cleared to make sure the pack starts
    // without the picture.
    Menu::PackImages().clear();
    auto picture = std::make_unique<Engine::Resource::Textures::Texture>();
    picture->key = 0xAC0011ECu;
    picture->width = picture->height = 1;
    picture->pixels = {1, 2, 3, 4};

    vur::Archive::CurrentCampaign() = 1;
    EXPECT_EQ(Menu::SavepointImageKey(60), std::nullopt) << "not in the menu pack";
    EXPECT_EQ(Menu::SavepointImageKey(63), 0xAC00B7D9u) << "the alternative campaign's second ending";
    Menu::PackImages()[0xAC0011ECu] = std::move(picture);
    EXPECT_EQ(Menu::SavepointImageKey(60), 0xAC0011ECu);
    EXPECT_EQ(Menu::SavepointImageKey(0), 0xAC0011ECu);
    EXPECT_EQ(Menu::SavepointImageKey(12), 0xAC004BB7u + 12u) << "a numbered savepoint keeps its own";
    // The picture is still in the pack at this point, so the campaign alone decides this result.
    vur::Archive::CurrentCampaign() = 0;
    EXPECT_EQ(Menu::SavepointImageKey(60), std::nullopt) << "the base campaign has none";

    vur::Archive::CurrentCampaign() = savedCampaign;
    Menu::PackImages() = std::move(savedPack);
}

} // namespace
