// The scrolling list: held-key repeat with wrap-around (one step per update however long it took), the
// arrows stopping at the ends, the edge rows scrolling with the focus following, Home and End inside the
// rectangle, wheel steps with their remainder, empty extra rows, the picture column and the uniform
// shrink of a lower rectangle. Labels in the demo's menu font (game 1).
#include "input/InputFixture.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Scrollable.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TreeWalks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrollable_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;

// Layout values are fractions of the screen, so this tolerance is about 0.005 of a pixel at a
// height of 480.
constexpr float Eps = 1e-5f;
// Covers x 0.2 to 0.8 and y 0.1 to 0.9. The tests' inside point (0.5, 0.5) and outside points such
// as (0.05, 0.5) depend on these edges.
constexpr Rect ListRect{0.2f, 0.1f, 0.6f, 0.8f};

// In these tests scancode 81 moves down, 82 moves up, 77 jumps to the last entry and 74 to the
// first. A press carrying the repeat flag is answered differently from the first press.
Event Key(bool down, int scancode, bool repeat = false) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    e.repeat = repeat;
    return e;
}

Event Wheel(float amount) {
    Event e;
    e.kind = EventKind::MouseWheel;
    e.wheelY = amount;
    return e;
}

// Both time fields get the same span, so the expected steps hold whichever of them the list reads.
FrameState Elapsed(double seconds) {
    FrameState frame;
    frame.dt = static_cast<float>(seconds);
    frame.realElapsed = seconds;
    return frame;
}

// Each label carries its entry's index, so a row's label tells which entry it shows after
// scrolling. The default withPicture of -1 matches no index and leaves all the items without a
// picture.
std::vector<ScrollableItem> Items(int count, int withPicture = -1) {
    std::vector<ScrollableItem> items;
    for (int i = 0; i < count; ++i) {
        ScrollableItem item;
        item.label = "P" + std::to_string(i);
        if (i == withPicture) {
            item.pictureKey = 0x1234;
            item.hasPicture = 1;
        }
        items.push_back(std::move(item));
    }
    return items;
}

class ScrollableTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no layout is checked against
    // another font.
    void SetUp() override { ASSERT_TRUE(font.installed); }

    // Arranges the list before returning it, because RowCentre needs rows that already have
    // bounds. A second call destroys the previous list, so a reference from an earlier call must
    // not be used after it.
    Scrollable& Make(int count, std::uint64_t rows = 3, int withPicture = -1) {
        ScrollableStyle style;
        style.rect = ListRect;
        style.rowWidth = 0.5f;
        style.rowHeight = 0.05f;
        style.arrowInset = 0.01f;
        style.visibleRows = rows;
        list = std::make_unique<Scrollable>(style, Items(count, withPicture));
        list->Arrange(ListRect);
        return *list;
    }
    // Dereferences the row's optional bounds, so it may be called just for rows that hold an
    // entry: a row past the entries has no bounds.
    Point RowCentre(std::size_t r) const { return RectCentre(*list->Row(r)->Bounds()); }

    // Declaration order matters: the list comes last and is destroyed first, while the font and
    // the config are still in place.
    const Karnwick::Testing::GameConfigScope config;
    const Karnwick::Testing::DemoMenuFontScope font;
    std::unique_ptr<Scrollable> list;
};

TEST_F(ScrollableTest, HeldDownOnARowStepsEachQuarterSecondWrapsAndAStallGivesOneStep) {
    Scrollable& l = Make(4);
    const Point at = RowCentre(0);
    EXPECT_FALSE(l.HandleEvent(Key(true, 81), at)) << "the press starts the hold; the page navigates";
    EXPECT_TRUE(l.Held().held);
    EXPECT_TRUE(l.HandleEvent(Key(true, 81, true), at)) << "key repeats are the list's";
    // Elapsed time adds up across updates: 0.1 gives no step, 0.1 + 0.15 reaches 0.25 and gives
    // the first. Each later 0.25 gives one more, and the step after entry 3 wraps to 0.
    const double steps[] = {0.1, 0.15, 0.25, 0.25, 0.25};
    const std::uint64_t selected[] = {0, 1, 2, 3, 0};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        l.Update(Elapsed(steps[i]));
        EXPECT_EQ(l.Selected(), selected[i]) << i;
    }
    EXPECT_TRUE(l.PollFocusRequest()) << "the pointer follows the selection";
    // The 5 seconds hold twenty quarters, yet the selection goes from 0 to 1 and the surplus is
    // dropped. Counting starts again from zero, so the next step needs 0.2 + 0.05.
    l.Update(Elapsed(5.0));
    EXPECT_EQ(l.Selected(), 1u) << "a stall of seconds gives one step";
    l.Update(Elapsed(0.2));
    EXPECT_EQ(l.Selected(), 1u);
    l.Update(Elapsed(0.05));
    EXPECT_EQ(l.Selected(), 2u);
    EXPECT_TRUE(l.HandleEvent(Key(false, 81), at)) << "the release ends the hold";
    // Four quarters pass after the release with no step, which shows that the hold is gone and not
    // merely paused.
    l.Update(Elapsed(1.0));
    EXPECT_EQ(l.Selected(), 2u);
    // Away from the rows a press starts no hold.
    EXPECT_FALSE(l.HandleEvent(Key(true, 82), {0.01f, 0.01f}));
    EXPECT_FALSE(l.Held().held);
}

// Unlike the held key, the arrows do not wrap. Five activations on three entries move the
// selection twice, to entry 2, and the other three leave it there; the way back is the same.
TEST_F(ScrollableTest, TheArrowsStopAtTheEnds) {
    Scrollable& l = Make(3);
    EXPECT_EQ(l.UpArrow()->enabled, 0);
    EXPECT_EQ(l.DownArrow()->enabled, 1);
    for (int i = 0; i < 5; ++i)
        l.DownArrow()->Activate(false);
    EXPECT_EQ(l.Selected(), 2u);
    EXPECT_EQ(l.DownArrow()->enabled, 0);
    EXPECT_EQ(l.UpArrow()->enabled, 1);
    for (int i = 0; i < 5; ++i)
        l.UpArrow()->Activate(false);
    EXPECT_EQ(l.Selected(), 0u);
    EXPECT_EQ(l.UpArrow()->enabled, 0);
    EXPECT_EQ(l.UpArrow()->gamepadUsable, 0);
    EXPECT_EQ(l.UpArrow()->repeatWhileHeld, 1);
}

TEST_F(ScrollableTest, UpOnTheTopRowScrollsOneEntryOrWrapsAndTheFocusRequestFollows) {
    Scrollable& l = Make(5);
    // Five entries in three rows: showing entry 3 scrolls just far enough, from entries 0 to 2 to
    // entries 1 to 3, so the selection sits in the bottom row.
    l.Select(3, false);
    EXPECT_EQ(l.FirstVisible(), 1u);
    EXPECT_EQ(l.Row(0)->Label(), "P1");
    EXPECT_FALSE(l.HandleEvent(Key(true, 82), RowCentre(1))) << "not an edge row: the page navigates";
    // The step starts from the row under the pointer, not from the selection. Row 0 shows entry 1,
    // so the result is entry 0 although entry 3 was selected.
    EXPECT_TRUE(l.HandleEvent(Key(true, 82), RowCentre(0)));
    EXPECT_EQ(l.Selected(), 0u);
    EXPECT_EQ(l.FirstVisible(), 0u);
    EXPECT_EQ(l.Row(0)->Label(), "P0");
    std::optional<Point> request = l.PollFocusRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, RowCentre(0));
    EXPECT_FALSE(l.PollFocusRequest()) << "one-shot";

    EXPECT_TRUE(l.HandleEvent(Key(true, 82), RowCentre(0)));
    EXPECT_EQ(l.Selected(), 4u) << "wraps to the last entry";
    // The last full window of five entries in three rows starts at 5 - 3 = 2. Entry 4 is then in
    // row 4 - 2 = 2, which is where the focus request below must point.
    EXPECT_EQ(l.FirstVisible(), 2u);
    request = l.PollFocusRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, RowCentre(2));
    EXPECT_TRUE(l.HandleEvent(Key(true, 81), RowCentre(2)));
    EXPECT_EQ(l.Selected(), 0u) << "down on the last row wraps to the first";
    EXPECT_EQ(l.Row(0)->selected, 1);
}

TEST_F(ScrollableTest, HomeAndEndActOnlyInsideTheRectangle) {
    Scrollable& l = Make(6);
    const Point inside{0.5f, 0.5f};
    const Point outside{0.05f, 0.5f};
    EXPECT_FALSE(l.HandleEvent(Key(true, 77), outside));
    EXPECT_EQ(l.Selected(), 0u);
    EXPECT_TRUE(l.HandleEvent(Key(true, 77), inside));
    EXPECT_EQ(l.Selected(), 5u);
    // Six entries in three rows: the last window starts at 6 - 3 = 3 and shows entries 3 to 5.
    EXPECT_EQ(l.FirstVisible(), 3u);
    EXPECT_TRUE(l.PollFocusRequest());
    EXPECT_TRUE(l.HandleEvent(Key(true, 74), inside));
    EXPECT_EQ(l.Selected(), 0u);
    EXPECT_EQ(l.FirstVisible(), 0u);
}

// A positive amount moves towards entry 0 and a negative one towards the last entry. Whole notches
// become steps, and the rest is kept for the next event in the same direction. At the ends the
// wheel stops instead of wrapping.
TEST_F(ScrollableTest, WheelNotchesStepAndFractionsAccumulateUntilTheDirectionChanges) {
    Scrollable& l = Make(8);
    const Point inside{0.5f, 0.5f};
    l.Select(4, false);
    struct Step {
        float amount;
        std::uint64_t selected;
    };
    // The 0.75 left over is dropped when -0.5 arrives. Two events of -0.5 then make a full step
    // from 2 to 3; with the remainder kept the sum would be -0.25 and nothing would move. From 6,
    // an amount of -5 stops at 7, and 9 then stops at 0.
    const Step steps[] = {{1.0f, 3}, {0.5f, 3}, {0.5f, 2}, {0.75f, 2}, {-0.5f, 2}, {-0.5f, 3}, {-3.0f, 6},
                          {-5.0f, 7}, {9.0f, 0}};
    for (const Step& step : steps) {
        // The event is consumed even when its amount gives no whole step or the selection is
        // already at an end.
        EXPECT_TRUE(l.HandleEvent(Wheel(step.amount), inside)) << step.amount;
        EXPECT_EQ(l.Selected(), step.selected) << step.amount;
    }
    EXPECT_FALSE(l.HandleEvent(Wheel(-1.0f), {0.05f, 0.5f})) << "outside the rectangle";
    EXPECT_EQ(l.Selected(), 0u);
}

TEST_F(ScrollableTest, RowsPastTheEntriesAreEmptyDisabledAndSkippedByNavigation) {
    Scrollable& l = Make(2, 4);
    EXPECT_EQ(l.Row(1)->Label(), "P1");
    EXPECT_EQ(l.Row(2)->Label(), "");
    EXPECT_EQ(l.Row(2)->enabled, 0);
    EXPECT_EQ(l.Row(3)->enabled, 0);
    EXPECT_FALSE(l.Row(3)->Bounds());
    std::vector<Rect> bounds;
    // The up arrow is missing from the bounds because entry 0 is selected, which disables it; the
    // two empty rows add nothing either.
    CollectBounds(l.OwnChildren(), BoundsFilter::All, bounds);
    EXPECT_EQ(bounds.size(), 2u + 1u) << "two rows and the enabled down arrow";
    // The list measures only the rows it fills.
    EXPECT_NEAR(l.Measure(1.0f).h, l.RowPitch() * 2.0f + 82.0f / 480.0f, Eps);
    EXPECT_TRUE(l.HandleEvent(Key(true, 81), RectCentre(*l.Row(1)->Bounds()))) << "row 1 is the last filled row";
    EXPECT_EQ(l.Selected(), 0u) << "wrapped from the last entry";
}

// The column depends on all the entries, not on those in view: entry 4 starts outside the three
// rows and still narrows them. Without a picture the row is 0.6 - 0.05 = 0.55 wide, taken from the
// rectangle and not from the style's rowWidth of 0.5.
TEST_F(ScrollableTest, OnePictureGivesEveryRowThePictureColumnAndNoneGivesTheFullWidth) {
    for (const int picture : {-1, 4}) {
        SCOPED_TRACE(picture);
        Scrollable& l = Make(5, 3, picture);
        const float pitch = l.RowPitch();
        // The picture is 0.8 of the row pitch high and four times as wide as high, so the column
        // takes 3.2 pitches. The gap b is 6 / 640. All three are zero without a picture.
        const float a = picture < 0 ? 0.0f : 0.8f * pitch;
        const float c = 4.0f * a;
        const float b = picture < 0 ? 0.0f : 0.009375f;
        const float left = ListRect.x + 0.025f;
        const float ah = 0.033333335f;
        for (std::size_t r = 0; r < 3; ++r) {
            const float y = ListRect.y + 2.0f * ah + 0.01875f + static_cast<float>(r) * pitch;
            EXPECT_NEAR(l.RowPicture(r).rect.x, left, Eps);
            EXPECT_NEAR(l.RowPicture(r).rect.w, c, Eps);
            EXPECT_NEAR(l.RowPicture(r).rect.y, y + (pitch - a) * 0.5f, Eps);
            EXPECT_NEAR(l.Row(r)->preferred.w, ListRect.w - 0.05f - c - b, Eps);
            EXPECT_EQ(l.RowPicture(r).visible, 0) << "entry 4 is not shown";
        }
        // The window becomes entries 2 to 4, which puts the picture's entry in row 2.
        l.Select(4, false);
        EXPECT_EQ(l.RowPicture(2).visible, picture < 0 ? 0 : 1);
        if (picture >= 0)
            EXPECT_EQ(l.RowPicture(2).image, (ImageSource{0x1234, 0}));
    }
}

TEST_F(ScrollableTest, ALowerRectangleShrinksArrowsGapsAndRowsByOneFactor) {
    Scrollable& l = Make(5);
    const float pitch = l.RowPitch();
    // The 82 pixels outside the rows are four arrow heights of 16 and two gaps of 9: 64 + 18. Half
    // of the needed height must therefore give a factor of 0.5 for all the parts.
    const float needed = pitch * 3.0f + 82.0f / 480.0f;
    const Rect low{0.2f, 0.1f, 0.6f, needed * 0.5f};
    l.Arrange(low);
    const float s = 0.5f;
    const float ah = 0.033333335f * s;
    EXPECT_NEAR(l.UpArrow()->arranged.h, ah, Eps);
    EXPECT_NEAR(l.UpArrow()->arranged.w, 0.025f * s, Eps);
    // One arrow height stays free above the up arrow, so the first gap starts two arrow heights
    // below the top.
    EXPECT_NEAR(l.UpArrow()->arranged.y, low.y + ah, Eps);
    EXPECT_NEAR(l.UpArrow()->arranged.x, low.x + low.w * 0.5f - 0.5f * 0.025f * s, Eps);
    EXPECT_NEAR(l.Row(0)->preferred.h, pitch * s, Eps);
    const float downY = low.y + 2.0f * ah + 0.01875f * s + 3.0f * pitch * s + 0.01875f * s;
    EXPECT_NEAR(l.DownArrow()->arranged.y, downY, Eps);
    EXPECT_NEAR(downY + 2.0f * ah, low.y + low.h, Eps) << "an arrow height below the down arrow: the list fills it";
}

TEST_F(ScrollableTest, RowActivationSelectsAndRunsTheActionOrTheAlternate) {
    std::vector<ScrollableItem> items = Items(4);
    std::vector<std::string> ran;
    for (ScrollableItem& item : items) {
        // The label is copied into the callback, because the items are moved into the list later.
        // The vector is captured by reference, so no row may be activated after this test body
        // ends.
        item.action = [&ran, label = item.label] { ran.push_back(label); };
        item.alternateAction = [&ran, label = item.label] { ran.push_back("alt " + label); };
    }
    ScrollableStyle style;
    style.rect = ListRect;
    style.rowWidth = 0.5f;
    style.rowHeight = 0.05f;
    style.visibleRows = 2;
    list = std::make_unique<Scrollable>(style, std::move(items));
    list->Arrange(ListRect);
    // Four entries in two rows: selecting entry 3 puts entries 2 and 3 in rows 0 and 1, which is
    // why the activations below record P2 and P3.
    list->Select(3, false);
    list->Row(0)->Activate(false);
    list->Row(1)->Activate(true);
    EXPECT_EQ(ran, (std::vector<std::string>{"P2", "alt P3"}));
    EXPECT_EQ(list->Selected(), 3u);
    // Navigation onto a row selects its entry silently; navigation into the list lands on the selection.
    EXPECT_TRUE(list->OnNavigated(Key(true, 82), RowCentre(0)));
    EXPECT_EQ(list->Selected(), 2u);
    // The move comes from outside and aims at row 1, but entry 2 is selected and shown in row 0,
    // so the landing point is changed to row 0.
    const std::optional<Point> landed = list->RedirectNavigation({0.01f, 0.01f}, RowCentre(1));
    ASSERT_TRUE(landed);
    EXPECT_EQ(*landed, RowCentre(0));
    EXPECT_FALSE(list->RedirectNavigation(RowCentre(1), RowCentre(0))) << "moves inside the list stay";
}

} // namespace scrollable_test
