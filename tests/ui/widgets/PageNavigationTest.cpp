// Keyboard and gamepad navigation of a page, on a hand-made layout (sixteenths of the canvas, so that
// every sum is exact):
//
//   A (2..4, 6..8)   B (5..7, 6..8)   C (8..10, 6..8)     one row, aligned
//        D: a small box just below the row, under A's right edge: in A's column, not in its row
#include "input/InputFixture.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Page.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::AddProbe;
using Karnwick::Testing::MenuSoundRecorder;
using Karnwick::Testing::ProbeJournal;
using Karnwick::Testing::WidgetProbe;

constexpr float S = 1.0f / 16.0f;
constexpr Rect BoxA{2 * S, 6 * S, 2 * S, 2 * S};
constexpr Rect BoxB{5 * S, 6 * S, 2 * S, 2 * S};
constexpr Rect BoxC{8 * S, 6 * S, 2 * S, 2 * S};
// Centre (0.25, 0.515625): from A's centre 0.0625 to the right and 0.078125 down; its top lies 1/128 below
// the row.
constexpr Rect BoxD{0.2421875f, 0.5078125f, 0.015625f, 0.015625f};

// Each centre is the box's origin plus half its size, for A 2/16 + 1/16 = 0.1875 and 6/16 + 1/16 =
// 0.4375. The values are exact in a float, so the tests may compare points with EXPECT_EQ.
constexpr Point CentreA{0.1875f, 0.4375f};
constexpr Point CentreB{0.375f, 0.4375f};
constexpr Point CentreC{0.5625f, 0.4375f};
constexpr Point CentreD{0.25f, 0.515625f};

// The numbers passed in are SDL scancodes; the arrows are 79 right, 80 left, 81 down and 82 up.
Event Key(int scancode, EventKind kind = EventKind::KeyDown) {
    Event event;
    event.kind = kind;
    event.scancode = scancode;
    return event;
}

// Buttons 13 and 14 are the d-pad's left and right in the tests below.
Event Pad(int button, EventKind kind = EventKind::GamepadButtonDown) {
    Event event;
    event.kind = kind;
    event.gamepadButton = button;
    event.joystickId = 5;
    return event;
}

// Replaces the page's Back with a counter, so a test can tell whether a cancel press got that far.
class CountingPage : public Page {
public:
    void Back() override { ++backs; }
    int backs = 0;
};

// The order in which the four probes are added matters: events and navigation notices visit them
// from the last to the first, cancelling from the first to the last, and the expected journals
// spell this out. The page's widget list holds the probes; the fixture keeps plain pointers to
// them.
class PageNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetInputForTest(1);
        a = AddProbe(page.Widgets(), "a", &journal, BoxA);
        b = AddProbe(page.Widgets(), "b", &journal, BoxB);
        c = AddProbe(page.Widgets(), "c", &journal, BoxC);
        d = AddProbe(page.Widgets(), "d", &journal, BoxD);
    }
    void TearDown() override { Karnwick::Testing::ResetInputForTest(1); }

    // The pointer after navigating from `from`, with whether the event was used.
    Point Move(Point from, const Event& event, bool* used = nullptr) {
        // Navigate changes the pointer it is given, so it works on a copy and the caller compares
        // the result with its own constant.
        Point pointer = from;
        const bool result = page.Navigate(event, pointer);
        if (used)
            *used = result;
        return pointer;
    }

    Karnwick::Testing::GameConfigScope config;
    // Declared before the page and so destroyed after it, because the probes in the page hold a
    // pointer to this journal.
    ProbeJournal journal;
    CountingPage page;
    WidgetProbe* a = nullptr;
    WidgetProbe* b = nullptr;
    WidgetProbe* c = nullptr;
    WidgetProbe* d = nullptr;
};

// From a widget, the nearest one aligned in the direction of travel wins; with none ahead, the
// farthest aligned one behind is the wrap target. Where nothing is aligned, the widgets in a cone
// ahead compete by score, with sideways distance weighing more than forward distance. From a free
// point with nothing ahead, the nearest widget is taken.
TEST_F(PageNavigationTest, TheTargetFollowsTheOrderOfPreference) {
    struct Case {
        const char* name;
        Point from;
        Event event;
        Point expected;
    };
    // The score decides the last case: from (0.375, 0.6) upwards, B has f = 0.1625 and s = 0, so
    // 0.0264; D is nearer with f = 0.0844 and s = 0.125, but scores 0.0696. In the case before it,
    // D is nearest to (0.05, 0.9) at a distance of about 0.43, against 0.48 for A. The corner case
    // starts at (0.25, 0.5), so a widget's right and bottom edges must count as part of it.
    const Case cases[] = {
        // D scores better (f² + 4s² = 0.0283 against B's 0.0352), but an aligned widget ahead comes first.
        {"nearest aligned ahead", CentreA, Key(79), CentreB},
        {"from the edge of A: A is the reference", {BoxA.x + BoxA.w, BoxA.y + BoxA.h}, Key(79), CentreB},
        {"wraps to the farthest aligned behind", CentreC, Key(79), CentreA},
        {"d-pad wraps left", CentreA, Pad(13), CentreC},
        // Below B: A and C are level with it (forward distance 0) and never chosen; D is in the cone.
        {"best in the cone", CentreB, Key(81), CentreD},
        {"nothing in the cone: the pointer stays", CentreC, Key(82), CentreC},
        {"up wraps to the farthest aligned in the column", CentreA, Key(82), CentreD},
        {"nothing level is chosen", CentreB, Key(82), CentreB},
        // Over no widget, with everything behind: the widget nearest to the pointer.
        {"over no widget: the nearest", {0.05f, 0.9f}, Key(80), CentreD},
        {"over no widget: the best in the cone", {0.375f, 0.6f}, Key(82), CentreB},
    };
    // The loop's c hides the fixture's widget of the same name.
    for (const Case& c : cases) {
        bool used = false;
        const Point to = Move(c.from, c.event, &used);
        // Used is expected even where the pointer stays: an arrow without a target is still
        // consumed.
        EXPECT_TRUE(used) << c.name;
        EXPECT_EQ(to, c.expected) << c.name << ": " << to.x << ", " << to.y;
    }
}

TEST_F(PageNavigationTest, OnlyFocusableWidgetsAreCandidates) {
    b->focusable = false;
    EXPECT_EQ(Move(CentreA, Key(79)), CentreC) << "arrow keys skip what is not focusable";
    b->focusable = true;
    b->gamepadFocusable = false;
    // The gamepad flag does not concern the keyboard, so the arrow key still stops at B.
    EXPECT_EQ(Move(CentreA, Key(79)), CentreB);
    EXPECT_EQ(Move(CentreA, Pad(14)), CentreC) << "the d-pad also skips what the gamepad cannot focus";
}

TEST_F(PageNavigationTest, APageWithoutFocusableWidgetsConsumesTheKeyAndMovesNothing) {
    for (WidgetProbe* probe : {a, b, c, d})
        probe->focusable = false;
    bool used = false;
    EXPECT_EQ(Move(CentreA, Key(81), &used), CentreA);
    EXPECT_TRUE(used);
    // With no target there is no move, so no widget is notified of one.
    EXPECT_TRUE(journal.Of("OnNavigated").empty());
}

TEST_F(PageNavigationTest, OtherEventsAreNoNavigation) {
    // Starts as true, so that the checks below can pass only if Navigate really returned false.
    bool used = true;
    Move(CentreA, Key(81, EventKind::KeyUp), &used);
    EXPECT_FALSE(used);
    Move(CentreA, Key(4), &used);
    EXPECT_FALSE(used);
    Move(CentreA, Pad(0), &used);
    EXPECT_FALSE(used);
    EXPECT_TRUE(journal.Of("HandleEvent").empty()) << "not offered to the widgets either";
}

TEST_F(PageNavigationTest, ACapturerGetsTheArrowsFirst) {
    // The field sits inside B while the pointer is on A, so it gets the event for its capture mode
    // and not for its position. C would use the event as well, which shows who is asked first.
    WidgetProbe* field = AddProbe(b->OwnChildren(), "field", &journal, Rect{0.0f, 0.0f, 0.1f, 0.1f});
    field->captureMode = 2;
    field->consumeEvents = true;
    c->consumeEvents = true;
    bool used = false;
    EXPECT_EQ(Move(CentreA, Key(79), &used), CentreA);
    EXPECT_TRUE(used);
    EXPECT_EQ(field->Count("HandleEvent"), 1);
    EXPECT_EQ(c->Count("HandleEvent"), 0) << "the capturer used it";

    // The probe counts add up over the calls: after this second arrow the field stands at 2, one
    // for each arrow, although the walk through the tree comes past it again.
    field->consumeEvents = false;
    EXPECT_EQ(Move(CentreA, Key(79)), CentreA) << "then the tree: C used it";
    EXPECT_EQ(c->Count("HandleEvent"), 1);
    EXPECT_EQ(field->Count("HandleEvent"), 2) << "the capturer is not asked twice";

    c->consumeEvents = false;
    // Navigation is the last resort, after both the capturer and the tree have declined the event.
    EXPECT_EQ(Move(CentreA, Key(79)), CentreB) << "nobody used it: navigation";
}

TEST_F(PageNavigationTest, ARedirectReplacesTheTargetAndTheTreeIsNotified) {
    // Added last, so it is the first to be asked for a redirect and the first to hear of the move.
    WidgetProbe* list = AddProbe(page.Widgets(), "list", &journal);
    list->redirect = Point{0.7f, 0.2f};
    EXPECT_EQ(Move(CentreA, Key(79)), (Point{0.7f, 0.2f}));
    EXPECT_EQ(journal.Of("RedirectNavigation").front(), "list");
    EXPECT_EQ(journal.Of("OnNavigated"), (std::vector<std::string>{"list", "d", "c", "b", "a"}))
        << "the pointer lies in no widget: everyone hears of it";
    EXPECT_EQ(a->lastPointer, (Point{0.7f, 0.2f}));

    journal.Clear();
    list->redirect.reset();
    EXPECT_EQ(Move(CentreA, Key(79)), CentreB);
    // The notice runs from the last widget to the first and ends at the one that contains the new
    // pointer. B does, so A is not told.
    EXPECT_EQ(journal.Of("OnNavigated"), (std::vector<std::string>{"list", "d", "c", "b"})) << "stops at B";
}

TEST_F(PageNavigationTest, EscapeRunsBackUnlessAWidgetUsesIt) {
    // Escape goes through HandleEvent, not Navigate, and counts as used once Back has run.
    EXPECT_TRUE(page.HandleEvent(Key(41), CentreA));
    EXPECT_EQ(page.backs, 1);
    Event repeat = Key(41);
    repeat.repeat = true;
    EXPECT_FALSE(page.HandleEvent(repeat, CentreA));
    EXPECT_EQ(page.backs, 1) << "a key repeat is no cancel press";
    // A now consumes the event, so the result is still true but Back is not called a second time.
    a->consumeEvents = true;
    EXPECT_TRUE(page.HandleEvent(Key(41), CentreA));
    EXPECT_EQ(page.backs, 1);
}

TEST_F(PageNavigationTest, FocusLossAndGamepadRemovalCancelEveryInteraction) {
    // This widget both captures and consumes, so it would swallow the event if it were offered.
    // Being nested, it also shows that cancelling goes down into children.
    WidgetProbe* held = AddProbe(b->OwnChildren(), "held", &journal);
    held->consumeEvents = true;
    held->captureMode = 1;
    for (const EventKind kind : {EventKind::WindowFocusLost, EventKind::GamepadRemoved}) {
        journal.Clear();
        Event event;
        event.kind = kind;
        EXPECT_TRUE(page.HandleEvent(event, CentreB));
        // Cancelling runs in the order of adding, each parent before its children, the reverse of
        // the order in which top-level widgets are offered events.
        EXPECT_EQ(journal.Of("CancelInteraction"), (std::vector<std::string>{"a", "b", "held", "c", "d"}));
        EXPECT_TRUE(journal.Of("HandleEvent").empty()) << "not offered to the capturer";
    }
}

TEST_F(PageNavigationTest, WithoutAnAudioSessionNoSoundPlays) {
    Karnwick::Testing::GameConfigScope scope;
    // The first game plays its focus sound as a menu sound, which the recorder would catch, so the
    // silence comes from the missing session and not from the choice of game.
    Engine::Core::App().gameIndex = 0;
    const MenuSoundRecorder recorder;
    Engine::Menu::FocusSoundPlayed() = false;
    EXPECT_EQ(Move(CentreA, Key(79)), CentreB);
    EXPECT_TRUE(recorder.Sounds().empty());
    // The flag stays clear as well: it is set together with a sound, not by the move alone.
    EXPECT_FALSE(Engine::Menu::FocusSoundPlayed());
}

TEST(PageLayoutTest, ThePointerOverAWidgetIsToldToEveryWidget) {
    ProbeJournal journal;
    Page page;
    WidgetProbe* a = AddProbe(page.Widgets(), "a", &journal, BoxA);
    WidgetProbe* inner = AddProbe(a->OwnChildren(), "inner", &journal);
    WidgetProbe* b = AddProbe(page.Widgets(), "b", &journal);
    PointerState state;
    // The pointer lies in A from the start, but pointerActive is still unset in the first layout,
    // and that alone keeps the result false.
    state.pointer = CentreA;
    state.viewport = Rect{0.125f, 0.0f, 0.75f, 1.0f};
    page.Layout(state);
    EXPECT_FALSE(b->lastPointerState.pointerOverWidget) << "an inactive pointer is over nothing";
    state.pointerActive = true;
    page.Layout(state);
    // The answer is worked out once for the whole page: B is told true although the pointer is
    // over A.
    EXPECT_TRUE(b->lastPointerState.pointerOverWidget);
    EXPECT_TRUE(inner->lastPointerState.pointerOverWidget);
    EXPECT_EQ(b->lastPointerState.viewport.x, 0.125f);
    state.pointer = {0.9f, 0.9f};
    page.Layout(state);
    EXPECT_FALSE(a->lastPointerState.pointerOverWidget);
    // Three layouts of three widgets each, with a parent told before its child and the child
    // before the next sibling.
    EXPECT_EQ(journal.Of("SetPointerState"), (std::vector<std::string>{"a", "inner", "b", "a", "inner", "b",
                                                                        "a", "inner", "b"}));
    EXPECT_EQ(journal.Of("UpdateLayout"),
              (std::vector<std::string>{"a", "inner", "b", "a", "inner", "b", "a", "inner", "b"}));
}

TEST(PageLayoutTest, UpdateDrawAndCaptureModeLayOutFirst) {
    ProbeJournal journal;
    Page page;
    WidgetProbe* a = AddProbe(page.Widgets(), "a", &journal);
    WidgetProbe* field = AddProbe(a->OwnChildren(), "field", &journal);
    AddProbe(page.Widgets(), "b", &journal);
    page.Update(FrameState{});
    // The layout pass finishes for the whole tree before the first Update, so a widget may rely on
    // the placement of the others when it updates.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"a.UpdateLayout", "field.UpdateLayout", "b.UpdateLayout",
                                                       "a.Update", "field.Update", "b.Update"}));
    journal.Clear();
    page.Draw(DrawContext{});
    EXPECT_EQ(journal.Of("Draw"), (std::vector<std::string>{"a", "field", "b"}));
    EXPECT_EQ(page.CaptureMode(), 0);
    field->captureMode = 2;
    EXPECT_EQ(page.CaptureMode(), 2);
    // Only the parent is hidden and the field's own captureMode remains 2, so the search has to
    // leave out the whole hidden branch.
    a->SetVisible(false);
    EXPECT_EQ(page.CaptureMode(), 0) << "a hidden field captures nothing";
    EXPECT_TRUE(page.ShowsPointer());
    EXPECT_TRUE(page.PlaysMenuSounds());
    EXPECT_FALSE(page.DrawsWithBackdrop());
}

} // namespace
