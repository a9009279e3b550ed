// The galleries: the grid's rows and scrolling, Up across the top row, the weapon pages and their memory,
// the locks and prices of the unlock table, refusals and movies, and the keep-sound flag.
#include "menus/pages/Gallery.h"

#include "menus/pages/Thumbnails.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "support/GamePageScope.h"
#include "support/MovieStateScope.h"
#include "support/SessionSounds.h"
#include "input/InputFixture.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace Karnwick::Testing;
using Engine::UI::Gallery;
using Engine::UI::ThumbnailEntry;
using Engine::UI::ThumbnailGrid;

// Keys count up from 0x1000, so the key a slot shows tells which entry it holds: 0x100F is entry
// 15.
std::vector<ThumbnailEntry> Numbered(std::size_t count) {
    std::vector<ThumbnailEntry> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({static_cast<std::uint32_t>(0x1000 + i), {}});
    return entries;
}

// Counts over the half-open range from to to - 1, so 10 and 15 cover the bottom row.
std::size_t VisibleSlots(const ThumbnailGrid& grid, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t s = from; s < to; ++s)
        count += grid.Slot(s).Visible() ? 1u : 0u;
    return count;
}

// Update with enough time to end the cooldown.
void PassCooldown(Gallery& page) {
    Engine::UI::FrameState frame;
    // Longer than the half second for which a gallery ignores activation and input.
    frame.dt = 0.6f;
    page.Update(frame);
}

// The grid shows three rows of five. Sixteen entries need four rows, so it can scroll by one row,
// to start 5.
TEST(GalleryTest, SixteenEntriesScrollToStartFiveWithOneThumbnailInTheLastRow) {
    GamePageScope scope(1);
    ThumbnailGrid grid(nullptr);
    grid.SetEntries(Numbered(16), 0);
    EXPECT_EQ(grid.MaxStart(), 5u);
    EXPECT_TRUE(grid.Scroll(1));
    EXPECT_EQ(grid.Start(), 5u);
    EXPECT_FALSE(grid.Scroll(1)) << "the last row shows at the bottom";
    // From start 5 the bottom row would hold entries 15 to 19, but 15 is the last one, so slot 10
    // alone is visible.
    EXPECT_EQ(VisibleSlots(grid, 10, 15), 1u);
    EXPECT_EQ(grid.Slot(10).ImageKey(), 0x1000u + 15);
    // Start 14 is asked for, but the largest start for 16 entries is 5.
    grid.SetEntries(Numbered(16), 14);
    EXPECT_EQ(grid.Start(), 5u) << "a start beyond the last rows is held back";
}

TEST(GalleryTest, UpFromTheTopRowWrapsToTheColumnsLastEntryScrollingWhenItIsBelowTheGrid) {
    GamePageScope scope(1);
    ThumbnailGrid grid(nullptr);
    // The slots need rectangles before a pointer can be placed at the centre of one.
    grid.Arrange({0.0f, 0.0f, 0.8f, 0.6f});
    // Column 2 ends at entry 12 of 13, which is visible without scrolling, and at entry 22 of 23,
    // in the fifth row. That row shows at start 10, and 22 - 10 is slot 12 again, so both counts
    // expect the focus request there.
    for (const std::size_t count : {13u, 23u}) {
        grid.SetEntries(Numbered(count), 0);
        const Engine::UI::Point pointer = Engine::UI::RectCentre(grid.Slot(2).rect);
        EXPECT_TRUE(grid.HandleInput(KeyPress(82), pointer));
        const std::size_t start = count == 13 ? 0 : 10;
        EXPECT_EQ(grid.Start(), start) << count;
        EXPECT_TRUE(grid.Slot(12).PollFocusRequest().has_value()) << "entry " << count - 1;
    }
    grid.SetEntries(Numbered(23), 0);
    // False hands the key back to the caller: the grid keeps for itself the moves that need
    // wrapping or scrolling, and a plain step between visible rows is not one.
    EXPECT_FALSE(grid.HandleInput(KeyPress(81), Engine::UI::RectCentre(grid.Slot(2).rect)))
        << "Down inside the grid is the page's";
}

TEST(GalleryTest, TheDownButtonHidesAtTheBottomAndUnlocksShowAtTheNextLayout) {
    GamePageScope scope(1);
    MovieStateScope movies(1);
    Gallery page(0, std::nullopt); // the characters: 20 items
    page.Layout({});
    EXPECT_FALSE(page.UpHolder().IsVisible());
    EXPECT_TRUE(page.DownHolder().IsVisible());
    EXPECT_EQ(page.Grid().Slot(0).ImageKey(), 0xAC0033BFu) << "locked: bit 0 clear";
    // Twenty items fill four rows, so one step down reaches the last start, 5, and the two arrows
    // swap visibility.
    page.DownButton().Activate(false);
    page.Layout({});
    EXPECT_EQ(page.Grid().Start(), 5u);
    EXPECT_FALSE(page.DownHolder().IsVisible());
    EXPECT_TRUE(page.UpHolder().IsVisible());

    Engine::Menu::Unlocks().bits[0] |= 1u; // the first item's bit
    // Read from the entry list, not from a slot: after the scroll, slot 0 shows entry 5 and the
    // first item is out of view.
    EXPECT_EQ(page.Grid().Entries()[0].imageKey, 0xAC0033BFu) << "not before the layout";
    // Layout reads the unlock bits again and replaces the entries, while keeping the start at 5.
    page.Layout({});
    EXPECT_EQ(page.Grid().Entries()[0].imageKey, 0xBC000F99u);
    EXPECT_EQ(page.Grid().Start(), 5u) << "the scroll stays";
}

// The page and scroll live in the object returned by WeaponGallery(), which outlasts the page; a
// second gallery built from it must open where the first one closed.
TEST(GalleryTest, TheWeaponGalleryRemembersItsPageAndScroll) {
    GamePageScope scope(1);
    MovieStateScope movies(1);
    {
        Gallery page(4, Engine::Menu::WeaponGallery());
        // A new gallery swallows input during its cooldown, so the pad buttons would have no
        // effect before this.
        PassCooldown(page);
        EXPECT_TRUE(page.HandleEvent(PadButtonPress(9), {}));
        EXPECT_EQ(page.WeaponPage(), 0) << "no page before the first";
        page.HandleEvent(PadButtonPress(10), {});
        EXPECT_EQ(page.WeaponPage(), 1);
        // The gallery opened at category 4 as weapon page 0, so page 1 is category 5.
        EXPECT_EQ(page.Category(), 5u);
        EXPECT_TRUE(page.Grid().Scroll(1));
    }
    EXPECT_EQ(Engine::Menu::WeaponGallery().page, 1u);
    EXPECT_EQ(Engine::Menu::WeaponGallery().scrollStart, 5u);
    {
        Gallery page(4, Engine::Menu::WeaponGallery());
        EXPECT_EQ(page.WeaponPage(), 1);
        EXPECT_EQ(page.Grid().Start(), 5u);
        PassCooldown(page);
        // Four presses lead from page 1 to the last, 5; the other two must be held there.
        for (int i = 0; i < 6; ++i)
            page.HandleEvent(PadButtonPress(10), {});
        EXPECT_EQ(page.WeaponPage(), 5) << "no page after the last";
        page.Layout({});
        EXPECT_FALSE(page.RightHolder()->IsVisible());
        EXPECT_TRUE(page.LeftHolder()->IsVisible());
    }
    EXPECT_EQ(Engine::Menu::WeaponGallery().page, 5u);
}

// The constructor sets the flag for its kind of gallery and the destructor restores the earlier
// value. Each half starts from the opposite of what its gallery wants, so both the change and the
// return are visible.
TEST(GalleryTest, TheKeepSoundFlagIsOnForArtworkOffForVideosAndPutBack) {
    GamePageScope scope(1);
    MovieStateScope movies(1);
    Engine::Movies::Request().keepGameSounds = false;
    {
        Gallery artwork(1, std::nullopt);
        EXPECT_TRUE(Engine::Movies::Request().keepGameSounds);
    }
    EXPECT_FALSE(Engine::Movies::Request().keepGameSounds);
    Engine::Movies::Request().keepGameSounds = true;
    {
        Gallery videos(3, std::nullopt);
        EXPECT_FALSE(Engine::Movies::Request().keepGameSounds);
    }
    EXPECT_TRUE(Engine::Movies::Request().keepGameSounds);
}

TEST(GalleryTest, AnUnlockedPictureLoopsAsArtworkAfterTheCooldown) {
    GamePageScope scope(2);
    MovieStateScope movies(2);
    Gallery page(10, std::nullopt);
    // The same call is made before and after the cooldown, so the wait is the one thing that
    // differs between being ignored and starting the movie.
    page.ActivateItem(0);
    EXPECT_FALSE(Engine::Movies::IsActive()) << "the cooldown";
    PassCooldown(page);
    page.ActivateItem(0);
    ASSERT_TRUE(Engine::Movies::IsActive());
    EXPECT_EQ(std::string_view(Engine::Movies::Request().name), "ARTWORKS\\CHAR\\TOVRIN\\CP01.BIK");
    EXPECT_TRUE(Engine::Movies::Request().loop);
    EXPECT_TRUE(Engine::Movies::Request().galleryMode);
    EXPECT_TRUE(page.HandleEvent(KeyPress(40), {})) << "swallowed while the movie plays";
}

TEST(GalleryThreadedTest, ALockedPricedItemShowsItsPriceRefusesAndTellsThePrice) {
    const GameConfigScope config;
    // The input is switched to the third game for this test and set back to this game at the end,
    // after the pages and scopes of the inner block are gone.
    const int savedGame = Engine::Core::App().gameIndex;
    ResetInputForTest(2);
    SessionSounds sounds(2, {0x190007});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    {
        GamePageScope scope(2);
        MovieStateScope movies(2);
        // 600 credits are enough for the item priced 600, whose caption is empty, but not for the
        // one at 900, which keeps its price as caption.
        Engine::Menu::DustCredits() = 600;
        Gallery page(10, std::nullopt);
        EXPECT_EQ(page.Grid().Entries()[6].caption, "900");
        EXPECT_EQ(page.Grid().Entries()[5].caption, "") << "600 credits open a 600 item";
        PassCooldown(page);
        // Refusing a priced item does two things, a sound and a popup command, and starts no
        // movie.
        page.ActivateItem(6);
        EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{0x190007u});
        const std::vector<std::string> commands = GamePageScope::TakeCommands();
        EXPECT_EQ(commands, std::vector<std::string>{"9:0"}) << "the price popup";
        EXPECT_FALSE(Engine::Movies::IsActive());

        Engine::UI::PointerState over;
        over.pointerActive = true;
        // The first layout gives the slots their rectangles. The pointer can then be put over item
        // 6, and the second layout finds it there and sets the caption.
        page.Layout(over);
        over.pointer = Engine::UI::RectCentre(page.Grid().Slot(6).rect);
        page.Layout(over);
        EXPECT_EQ(page.Caption()->Label(), "!MISSING!") << "the locked caption, no package here";
        // With the pointer inactive the caption must clear, although its position is still over
        // the slot.
        over.pointerActive = false;
        page.Layout(over);
        EXPECT_EQ(page.Caption()->Label(), "");

        Gallery videos(3, std::nullopt);
        PassCooldown(videos);
        videos.ActivateItem(0);
        // The sound list keeps growing, so the second entry is this refusal. A locked video has
        // the same sound as the priced picture but asks for no popup.
        EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0x190007u, 0x190007u})) << "event sound 8";
        EXPECT_TRUE(GamePageScope::TakeCommands().empty());
        EXPECT_FALSE(Engine::Movies::IsActive()) << "videos need bit 32";
    }
    ResetInputForTest(savedGame);
}

} // namespace
