// The saved-game list: the empty list, held keys wrapping, single and double clicks (the callback may
// destroy the list), scrolling the selection into view, Home, End and the wheel, and the rows' texts
// (line breaks, percentages, the shrink of a long description). Texts in the demo's menu font.
#include "input/InputFixture.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "support/SavedGameEntries.h"
#include "core/UIFrame.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/SavedGameList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace saved_game_list_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::SavedGameEntries;

constexpr float Eps = 1e-5f;

Event Key(bool down, int scancode, bool repeat = false) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    e.repeat = repeat;
    return e;
}

// The click count travels in the event, as SDL reports it: 1 for a single click, 2 for the second
// click of a double click.
Event Mouse(bool down, int clicks) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = 1;
    e.clicks = clicks;
    return e;
}

Event Wheel(float amount) {
    Event e;
    e.kind = EventKind::MouseWheel;
    e.wheelY = amount;
    return e;
}

// Sets the frame step and the real elapsed time to the same value, so a test need not know which
// of the two the list's key repeat runs on.
FrameState Elapsed(double seconds) {
    FrameState frame;
    frame.dt = static_cast<float>(seconds);
    frame.realElapsed = seconds;
    return frame;
}

class SavedGameListTest : public ::testing::Test {
protected:
    // The expected sizes depend on the demo font. A fatal failure in SetUp keeps the test body
    // from running without it.
    void SetUp() override { ASSERT_TRUE(font.installed); }

    // The game is set before the list is built because the number and height of the rows depend on
    // it. A second call destroys the earlier list, so a reference from the first call must not be
    // used afterwards.
    SavedGameList& Make(int game, int count) {
        Karnwick::Testing::ResetInputForTest(game);
        list = std::make_unique<SavedGameList>(0.2f, 0.15f, SavedGameEntries(game, count), [this] { ++activations; });
        return *list;
    }
    // The list as the page's pointer pass sees it: stale rows rebuilt.
    void Refresh() { list->SetPointerState({}); }
    Point RowCentre(std::size_t i) const { return RectCentre(list->Row(i)->Area()); }

    const Karnwick::Testing::GameConfigScope config;
    const Karnwick::Testing::DemoMenuFontScope font;
    // Declared after the config and font scopes, so the list is destroyed while both are still in
    // place.
    std::unique_ptr<SavedGameList> list;
    int activations = 0;
};

TEST_F(SavedGameListTest, TheGamesRowCountsAndHeights) {
    struct Case {
        int game;
        std::uint64_t rows;
        float rowHeight;
        float natural;
    };
    // The natural height is the rows plus 24 pixels above and below: 5 * 52 + 48 = 308 and 6 * 33
    // + 48 = 246, each over the 480 pixels of the canvas.
    for (const Case& c : {Case{0, 5, 52.0f / 480, 308.0f / 480}, Case{1, 5, 52.0f / 480, 308.0f / 480},
                          Case{2, 6, 33.0f / 480, 246.0f / 480}}) {
        SavedGameList& l = Make(c.game, 9);
        EXPECT_EQ(SavedGameList::VisibleRows(), c.rows);
        EXPECT_NEAR(SavedGameList::NaturalHeight(), c.natural, Eps);
        // Nine saves, but rows exist only for the visible ones.
        ASSERT_EQ(l.Rows()->OwnChildren().size(), c.rows);
        // Row 1 starts one row height below the 24 pixels at the top: with 52-pixel rows that is
        // 76 / 480 below the list's y of 0.15.
        EXPECT_NEAR(l.Row(1)->Area().y, 0.15f + (c.rowHeight * 480 + 24) / 480, Eps);
        EXPECT_NEAR(l.Row(1)->Area().h, c.rowHeight, Eps);
        EXPECT_NEAR(l.Row(1)->Area().w, 0.6015625f, Eps);
        EXPECT_NEAR(l.DownArrow()->arranged.y, 0.15f + c.natural - 0.033333335f, Eps);
    }
}

TEST_F(SavedGameListTest, AnEmptyListHasNoRowsAndNothingMovesIt) {
    SavedGameList& l = Make(1, 0);
    EXPECT_EQ(l.Rows()->OwnChildren().size(), 0u);
    EXPECT_EQ(l.UpArrow()->enabled, 0);
    EXPECT_EQ(l.DownArrow()->enabled, 0);
    l.UpArrow()->Activate(false);
    l.DownArrow()->Activate(false);
    const Point inside{0.4f, 0.3f};
    // Home, End and Down are left unused when there is nothing to select, while the wheel inside
    // the area is consumed even then.
    EXPECT_FALSE(l.HandleEvent(Key(true, 74), inside));
    EXPECT_FALSE(l.HandleEvent(Key(true, 77), inside));
    EXPECT_FALSE(l.HandleEvent(Key(true, 81), inside));
    EXPECT_TRUE(l.HandleEvent(Wheel(-2.0f), inside));
    // A full second would be long enough for a held key to repeat, so this also shows that the
    // refused keys did not start a hold.
    l.Update(Elapsed(1.0));
    Refresh();
    EXPECT_EQ(l.Selected(), 0u);
    EXPECT_EQ(l.Rows()->OwnChildren().size(), 0u);
    EXPECT_FALSE(l.PollFocusRequest());
}

TEST_F(SavedGameListTest, HeldDownOnTheLastVisibleRowRepeatsAndWrapsToTheFirstSave) {
    SavedGameList& l = Make(1, 7);
    // Five rows are visible, so selecting entry 6 scrolls to entries 2 to 6 and the last row, row
    // 4, shows the selected save.
    l.Select(6, false);
    Refresh();
    ASSERT_EQ(l.FirstVisible(), 2u);
    EXPECT_TRUE(l.HandleEvent(Key(true, 81), RowCentre(4)));
    EXPECT_EQ(l.Selected(), 0u) << "wrapped from the last save";
    EXPECT_EQ(l.FirstVisible(), 0u);
    // The rows are rebuilt before the request is polled, because the request is the centre of the
    // row that now shows the selection.
    Refresh();
    const std::optional<Point> request = l.PollFocusRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, RowCentre(0));
    EXPECT_TRUE(l.Held().held);
    // The system's own key repeat is consumed but does not step; the first update below still
    // finds entry 0. The steps come from Update alone.
    EXPECT_TRUE(l.HandleEvent(Key(true, 81, true), RowCentre(0)));
    // 0.2 is too short for a step and the next 0.05 completes a quarter of a second, giving entry
    // 1. Another 0.25 gives entry 2, and the 4 seconds give one step more, not sixteen.
    const double steps[] = {0.2, 0.05, 0.25, 4.0};
    const std::uint64_t selected[] = {0, 1, 2, 3};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        l.Update(Elapsed(steps[i]));
        EXPECT_EQ(l.Selected(), selected[i]) << i << " (a stall gives one step)";
    }
    // The release ends the hold, so the full second that follows moves nothing.
    EXPECT_TRUE(l.HandleEvent(Key(false, 81), RowCentre(0)));
    l.Update(Elapsed(1.0));
    EXPECT_EQ(l.Selected(), 3u);
    // Up on the first row steps up; not on an edge row: left to the page.
    Refresh();
    EXPECT_FALSE(l.HandleEvent(Key(true, 82), RowCentre(1)));
    // The selection is entry 3 at this point, but the step counts from the entry under the
    // pointer.
    EXPECT_TRUE(l.HandleEvent(Key(true, 82), RowCentre(0)));
    EXPECT_EQ(l.Selected(), 6u) << "the step starts at the first row's entry 0 and wraps";
}

TEST_F(SavedGameListTest, ASingleClickSelectsAndADoubleClickAlsoActivates) {
    SavedGameList& l = Make(1, 4);
    EXPECT_TRUE(l.Row(2)->HandleEvent(Mouse(true, 1), RowCentre(2)));
    EXPECT_TRUE(l.Row(2)->HandleEvent(Mouse(false, 1), RowCentre(2)));
    EXPECT_EQ(l.Selected(), 2u);
    EXPECT_EQ(activations, 0);
    // Selecting leaves the rows stale, so they are rebuilt before their selected state is read,
    // and each row is fetched again by its index.
    Refresh();
    EXPECT_TRUE(l.Row(2)->Selected());
    // No single click is sent first: the count of 2 in the event is enough to activate.
    EXPECT_TRUE(l.Row(3)->HandleEvent(Mouse(true, 2), RowCentre(3)));
    EXPECT_TRUE(l.Row(3)->HandleEvent(Mouse(false, 2), RowCentre(3)));
    EXPECT_EQ(l.Selected(), 3u);
    EXPECT_EQ(activations, 1);
    // Return activates, Space only selects.
    Refresh();
    EXPECT_TRUE(l.Row(0)->HandleEvent(Key(true, 44), RowCentre(0)));
    EXPECT_TRUE(l.Row(0)->HandleEvent(Key(false, 44), RowCentre(0)));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(l.Row(1)->HandleEvent(Key(true, 40), RowCentre(1)));
    EXPECT_TRUE(l.Row(1)->HandleEvent(Key(false, 40), RowCentre(1)));
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(l.Selected(), 1u);
}

TEST_F(SavedGameListTest, TheActivationMayDestroyTheList) {
    Karnwick::Testing::ResetInputForTest(1);
    int calls = 0;
    // Built without Make because the callback differs. It counts before the reset, since
    // destroying the list may destroy the running callback and its captures with it.
    list = std::make_unique<SavedGameList>(0.2f, 0.15f, SavedGameEntries(1, 3), [this, &calls] {
        ++calls;
        list.reset(); // the load starts and the page goes away
    });
    SavedGameListRow* row = list->Row(1);
    ASSERT_TRUE(row->HandleEvent(Mouse(true, 2), RectCentre(row->Area())));
    // The list and this row are destroyed inside the call, so nothing in the row may be touched
    // once the callback has run. The test too reads only calls and list afterwards, as row is
    // dangling.
    EXPECT_TRUE(row->HandleEvent(Mouse(false, 2), RectCentre(row->Area())));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list, nullptr);
}

TEST_F(SavedGameListTest, TheSixthEntryOfTheFirstGameShowsEntriesTwoToSix) {
    SavedGameList& l = Make(0, 8);
    l.Select(5, false);
    Refresh();
    // The list scrolls only as far as needed: entry 5 becomes the last of five rows, so the first
    // visible entry is 5 - 4 = 1.
    EXPECT_EQ(l.FirstVisible(), 1u);
    ASSERT_EQ(l.Rows()->OwnChildren().size(), 5u);
    // Entries count from 0 and row 0 shows entry 1, hence its name.
    EXPECT_EQ(l.Row(0)->Description(), "Save 1");
    EXPECT_EQ(l.Row(4)->Description(), "Save 5 Chapter 5") << "line breaks become spaces";
    EXPECT_TRUE(l.Row(4)->Selected());
    EXPECT_EQ(l.Row(4)->PercentageText(), "50%");
    EXPECT_EQ(l.Row(0)->PercentageText(), "10%");
    // The second game keeps its line breaks and has no percentage.
    SavedGameList& second = Make(1, 3);
    EXPECT_EQ(second.Row(2)->Description(), "Save 2\nChapter 2");
    EXPECT_EQ(second.Row(2)->PercentageText(), "");
}

TEST_F(SavedGameListTest, HomeEndAndTheWheelActInsideTheListArea) {
    SavedGameList& l = Make(1, 9);
    const Point inside{0.3f, 0.3f};
    // The list spans 0.2 to 0.8016 in x, so 0.95 lies to its right, level with the rows.
    const Point outside{0.95f, 0.3f};
    EXPECT_FALSE(l.HandleEvent(Key(true, 77), outside));
    EXPECT_TRUE(l.HandleEvent(Key(true, 77), inside));
    EXPECT_EQ(l.Selected(), 8u);
    // Nine saves with five rows: the last page starts at 9 - 5 = 4.
    EXPECT_EQ(l.FirstVisible(), 4u);
    // A positive amount moves towards the first save. The amount is not a number of entries: 1.5
    // moves from 8 to 7 and the 0.5 after it from 7 to 6.
    EXPECT_TRUE(l.HandleEvent(Wheel(1.5f), inside));
    EXPECT_EQ(l.Selected(), 7u);
    EXPECT_TRUE(l.HandleEvent(Wheel(0.5f), inside));
    EXPECT_EQ(l.Selected(), 6u);
    EXPECT_TRUE(l.HandleEvent(Key(true, 74), inside));
    EXPECT_EQ(l.Selected(), 0u);
    // Arranged, the area is the arranged rectangle.
    l.Arrange({0.5f, 0.5f, 0.4f, 0.4f});
    // The old point at x = 0.3 now lies left of the area, which starts at 0.5.
    EXPECT_FALSE(l.HandleEvent(Key(true, 77), inside));
    EXPECT_TRUE(l.HandleEvent(Key(true, 77), {0.7f, 0.7f}));
}

TEST_F(SavedGameListTest, ALowerRectangleShrinksRowsAndArrows) {
    SavedGameList& l = Make(1, 9);
    const float natural = SavedGameList::NaturalHeight();
    const Rect r{0.1f, 0.2f, 0.7f, natural * 0.5f};
    l.Arrange(r);
    // The scale is the given height over the natural one. It acts on heights and vertical offsets
    // only; the row width is simply that of the rectangle.
    const float s = 0.5f;
    EXPECT_NEAR(l.Row(0)->Area().y, r.y + 0.05f * s, Eps);
    EXPECT_NEAR(l.Row(1)->Area().y, r.y + 0.05f * s + 52.0f / 480 * s, Eps);
    EXPECT_NEAR(l.Row(1)->Area().w, r.w, Eps);
    EXPECT_NEAR(l.UpArrow()->arranged.h, 0.033333335f * s, Eps);
    // The arrows shrink about their centres, which lie 8 pixels (8 / 480 = 0.01667) from the
    // list's top and bottom before scaling.
    EXPECT_NEAR(l.UpArrow()->arranged.y + l.UpArrow()->arranged.h * 0.5f, r.y + 0.016666668f * s, Eps);
    EXPECT_NEAR(l.DownArrow()->arranged.y + l.DownArrow()->arranged.h * 0.5f, r.y + (natural - 0.016666668f) * s,
                Eps);
    // A rebuild keeps the arranged placement.
    l.Select(7, false);
    Refresh();
    EXPECT_NEAR(l.Row(0)->Area().y, r.y + 0.05f * s, Eps);
}

// The vertical extent of the quads drawn left of x, and the horizontal extent of those right of it.
struct Extents {
    float leftHeight = 0.0f;
    // The minimum starts at the far end and the maximum at 0, so the first quad found replaces
    // both.
    float rightMin = 1.0f;
    float rightMax = 0.0f;
};

// With a viewport covering the whole frame, the vertices are in canvas coordinates and can be
// compared with the row's x and width directly.
Extents DrawnExtents(SavedGameListRow& row, float split) {
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    row.Draw(context);
    Extents e;
    float top = 1.0f;
    float bottom = 0.0f;
    // The vertices come six to a quad; each quad is reduced to its bounding box before it is
    // sorted to a side.
    for (std::size_t q = 0; q + 6 <= frame.vertices.size(); q += 6) {
        float x0 = 1.0f, x1 = 0.0f, y0 = 1.0f, y1 = 0.0f;
        for (std::size_t i = q; i < q + 6; ++i) {
            x0 = std::min(x0, frame.vertices[i].x);
            x1 = std::max(x1, frame.vertices[i].x);
            y0 = std::min(y0, frame.vertices[i].y);
            y1 = std::max(y1, frame.vertices[i].y);
        }
        // The top byte is the alpha and the lower three the colour, so this skips what is
        // invisible or pure black.
        if ((frame.vertices[q].colour >> 24) == 0 || (frame.vertices[q].colour & 0xFFFFFFu) == 0)
            continue; // shadows
        // A quad lying across the split, such as one as wide as the row, belongs to neither text
        // and is counted on neither side.
        if (x1 < split) {
            top = std::min(top, y0);
            bottom = std::max(bottom, y1);
        } else if (x0 > split) {
            e.rightMin = std::min(e.rightMin, x0);
            e.rightMax = std::max(e.rightMax, x1);
        }
    }
    // With no quad on the left this is 0 - 1 = -1, which the caller's check for a height above 0
    // catches.
    e.leftHeight = bottom - top;
    return e;
}

TEST_F(SavedGameListTest, ALongDescriptionShrinksBothTextsToFitSixtyFivePercentOfTheRow) {
    Karnwick::Testing::ResetInputForTest(1);
    const float x = 0.1f;
    const float w = 0.6015625f;
    // Both entries carry the same date, so a difference in the height of the left text can come
    // only from the long description.
    SavedGameEntry shortEntry{"2026-01-01 12:00", "Short", 0, 0};
    SavedGameEntry longEntry{"2026-01-01 12:00", std::string(60, 'W'), 0, 0};
    SavedGameListRow shortRow(shortEntry, x, 0.3f, false, {});
    SavedGameListRow longRow(longEntry, x, 0.3f, false, {});
    // A third of the way along the row falls between the texts: the date takes at most 30 %, and
    // the description, 65 % wide around 66.5 %, starts at 34 %.
    const float split = x + w * 0.33f;
    const Extents plain = DrawnExtents(shortRow, split);
    const Extents shrunk = DrawnExtents(longRow, split);
    ASSERT_GT(plain.leftHeight, 0.0f);
    // Each text fits its share: the description 65 % of the row, the date 30 %.
    const float sd = 11.0f / 480.0f;
    const float dateShare = w * 0.3f / MeasureTextWidth(shortEntry.date, 12.0f / 480.0f).w;
    // One factor serves both texts, the smallest that either needs, and the cap of 1 means a short
    // text is not enlarged.
    const float shortK = std::min({1.0f, w * 0.65f / MeasureTextWidth(shortEntry.description, sd).w, dateShare});
    const float longK = std::min({1.0f, w * 0.65f / MeasureTextWidth(longEntry.description, sd).w, dateShare});
    // Guards the test itself: with equal factors the ratio would be 1 and the comparison would
    // prove nothing.
    ASSERT_LT(longK, shortK);
    // The ratio is compared because the drawn quads need not be as high as the text size; whatever
    // the proportion, it cancels out.
    const float k = longK / shortK;
    EXPECT_NEAR(shrunk.leftHeight / plain.leftHeight, k, 0.05f) << "the date shrinks by the same factor";
    EXPECT_LE(shrunk.rightMax - shrunk.rightMin, w * 0.65f + Eps);
    // The lower bound shows that the text fills its share and was not shrunk further than needed.
    EXPECT_GT(shrunk.rightMax - shrunk.rightMin, w * 0.6f);
    EXPECT_NEAR((shrunk.rightMin + shrunk.rightMax) * 0.5f, x + w * 0.665f, 0.01f);
}

} // namespace saved_game_list_test
