// The walks over widget trees: their orders, null entries, hidden Compounds, focus requests, edges, and
// lists replaced by a slot in the middle of a walk.
#include "support/WidgetProbe.h"
#include "ui/widgets/Compound.h"
#include "ui/widgets/TreeWalks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::UI;
using Karnwick::Testing::AddProbe;
using Karnwick::Testing::ProbeJournal;
using Karnwick::Testing::WidgetProbe;
using Names = std::vector<std::string>;

// Spans 0.1 to 0.3 on both axes. Tree gives this same rectangle to all five probes, so a test in
// which position matters first moves or clears bounds.
constexpr Rect Box{0.1f, 0.1f, 0.2f, 0.2f};

// a [ a1, a2 [ a2x ] ], null, b
struct Tree {
    // Declared before top because members are destroyed in reverse order: the probes in top still
    // write "Destroyed" to the journal as they go, so it has to outlive them.
    ProbeJournal journal;
    ChildList top;
    WidgetProbe* a = nullptr;
    WidgetProbe* a1 = nullptr;
    WidgetProbe* a2 = nullptr;
    WidgetProbe* a2x = nullptr;
    WidgetProbe* b = nullptr;

    Tree() {
        a = AddProbe(top, "a", &journal, Box);
        a1 = AddProbe(a->OwnChildren(), "a1", &journal, Box);
        // A second null entry, between a1 and a2, so that a nested list has a gap to skip as well
        // as the top one.
        a->OwnChildren().Add(nullptr);
        a2 = AddProbe(a->OwnChildren(), "a2", &journal, Box);
        a2x = AddProbe(a2->OwnChildren(), "a2x", &journal, Box);
        top.Add(nullptr);
        b = AddProbe(top, "b", &journal, Box);
    }
};

Engine::Platform::Event KeyDown(int scancode) {
    Engine::Platform::Event event;
    event.kind = Engine::Platform::EventKind::KeyDown;
    event.scancode = scancode;
    return event;
}

TEST(TreeWalksTest, ForwardWalksVisitParentsFirstAndSkipNullEntries) {
    Tree t;
    UpdateTree(t.top, FrameState{});
    DrawTree(t.top, DrawContext{});
    SetPointerStateTree(t.top, PointerState{});
    const Names order{"a", "a1", "a2", "a2x", "b"};
    EXPECT_EQ(t.journal.Of("Update"), order);
    EXPECT_EQ(t.journal.Of("Draw"), order);
    EXPECT_EQ(t.journal.Of("SetPointerState"), order);
}

TEST(TreeWalksTest, BackwardWalksOfferDescendantsBeforeTheirWidget) {
    Tree t;
    // The last argument leaves out a2 alone, not its subtree: a2x is still offered the event. No
    // probe consumes it, so the walk runs to its end and returns false.
    EXPECT_FALSE(DispatchEvent(t.top, KeyDown(4), {}, t.a2));
    EXPECT_EQ(t.journal.Of("HandleEvent"), (Names{"b", "a2x", "a1", "a"})) << "a2 was skipped";

    t.a1->captureMode = 1;
    t.a2x->captureMode = 2;
    EXPECT_EQ(FindCapturer(t.top), t.a2x);
    t.a2x->captureMode = 0;
    // Position decides, not the size of the mode: a1 with 1 is found before its parent a with 3.
    t.a->captureMode = 3;
    EXPECT_EQ(FindCapturer(t.top), t.a1) << "a descendant before its widget";
    t.b->captureMode = 1;
    EXPECT_EQ(FindCapturer(t.top), t.b) << "the last drawn first";

    t.journal.Clear();
    t.a1->consumeEvents = true;
    EXPECT_TRUE(DispatchEvent(t.top, KeyDown(4), {}, nullptr));
    EXPECT_EQ(t.journal.Of("HandleEvent"), (Names{"b", "a2x", "a2", "a1"})) << "stops at the first true";
}

TEST(TreeWalksTest, NotificationStopsAtTheWidgetUnderThePointer) {
    Tree t;
    t.b->bounds = Rect{0.5f, 0.5f, 0.1f, 0.1f};
    t.a2x->bounds = Rect{0.6f, 0.6f, 0.1f, 0.1f};
    t.a2->bounds = Rect{0.0f, 0.0f, 0.05f, 0.05f};
    // The pointer lies in a2 only. A widget is notified before its children, but its own bounds
    // are tested after them: a2x still hears of the move although a2 ends the walk, and a1 is
    // never reached.
    EXPECT_TRUE(NotifyNavigated(t.top, KeyDown(81), {0.02f, 0.02f}));
    EXPECT_EQ(t.journal.Of("OnNavigated"), (Names{"b", "a", "a2", "a2x"}));

    t.journal.Clear();
    // This flag ends the walk with true at b, although the pointer at (0.9, 0.9) is over no
    // widget.
    t.b->stopNotification = true;
    EXPECT_TRUE(NotifyNavigated(t.top, KeyDown(81), {0.9f, 0.9f}));
    EXPECT_EQ(t.journal.Of("OnNavigated"), (Names{"b"}));

    t.journal.Clear();
    t.b->stopNotification = false;
    t.a->bounds.reset();
    t.a1->bounds.reset();
    EXPECT_FALSE(NotifyNavigated(t.top, KeyDown(81), {0.95f, 0.95f})) << "under no widget";
    EXPECT_EQ(t.journal.Of("OnNavigated"), (Names{"b", "a", "a2", "a2x", "a1"}));
}

TEST(TreeWalksTest, RedirectionAsksTheTreeAndEndsAtTheTarget) {
    Tree t;
    t.b->bounds = Rect{0.5f, 0.5f, 0.1f, 0.1f};
    t.a->bounds = Rect{0.0f, 0.0f, 0.4f, 0.4f};
    t.a1->bounds.reset();
    t.a2->bounds.reset();
    t.a2x->bounds.reset();
    const Point from{0.55f, 0.55f};
    // The target lies in a: a's subtree is asked, then a answers with the target itself.
    EXPECT_EQ(RedirectTarget(t.top, from, {0.2f, 0.2f}), (Point{0.2f, 0.2f}));
    // b is asked first as the last entry of the list, but its bounds hold the starting point and
    // not the target, so the walk goes on to a.
    EXPECT_EQ(t.journal.Of("RedirectNavigation"), (Names{"b", "a", "a2", "a2x", "a1"}));
    // A child's own point wins over its parent's bounds.
    t.a2x->redirect = Point{0.3f, 0.1f};
    EXPECT_EQ(RedirectTarget(t.top, from, {0.2f, 0.2f}), (Point{0.3f, 0.1f}));
    t.a2x->redirect.reset();
    EXPECT_EQ(RedirectTarget(t.top, from, {0.9f, 0.9f}), std::nullopt) << "inside no widget";
}

TEST(TreeWalksTest, CollectBoundsFiltersByFocusability) {
    Tree t;
    t.a->bounds = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    t.a1->focusable = false;
    t.a2->gamepadFocusable = false;
    t.a2x->bounds.reset();
    std::vector<Rect> all;
    CollectBounds(t.top, BoundsFilter::All, all);
    EXPECT_EQ(all.size(), 4u);
    std::vector<Rect> keys;
    CollectBounds(t.top, BoundsFilter::Focusable, keys);
    EXPECT_EQ(keys.size(), 3u);
    std::vector<Rect> pads;
    CollectBounds(t.top, BoundsFilter::GamepadFocusable, pads);
    // The gamepad filter drops a1 as well as a2, though a1 only had its focusable flag cleared; a
    // and b remain. ASSERT stops the test before the index below could run past the end.
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0].w, 1.0f) << "parent first";
}

TEST(TreeWalksTest, TwoFocusRequestsInOneFrameTheLaterWinsAndNoneSurvives) {
    Tree t;
    t.a2x->focusRequest = Point{0.2f, 0.3f};
    t.a1->focusRequest = Point{0.7f, 0.8f};
    EXPECT_EQ(TakeFocusRequest(t.top), (Point{0.2f, 0.3f})) << "a2x comes after a1 in tree order";
    EXPECT_EQ(TakeFocusRequest(t.top), std::nullopt);
    // One poll per call: the first walk polled a1 although a2x's request won, and that poll used
    // up the losing request. Stopping at the winner would let the other one surface in a later
    // call.
    EXPECT_EQ(t.a1->Count("PollFocusRequest"), 2);
}

TEST(TreeWalksTest, AHiddenCompoundHidesItsSubtreeFromEveryWalk) {
    Tree t;
    t.a2x->captureMode = 1;
    t.a2x->focusRequest = Point{0.5f, 0.5f};
    t.a2x->consumeEvents = true;
    // Hiding a leaves a2x's three settings as they are; each of them would change a result below
    // if a walk went into the subtree.
    t.a->SetVisible(false);
    EXPECT_TRUE(t.a1->interactionCancelled && t.a2x->interactionCancelled) << "hiding cancels a press inside";
    EXPECT_FALSE(t.a->IsVisible());

    UpdateTree(t.top, FrameState{});
    DrawTree(t.top, DrawContext{});
    EXPECT_EQ(t.journal.Of("Update"), (Names{"a", "b"}));
    EXPECT_EQ(t.journal.Of("Draw"), (Names{"a", "b"}));
    EXPECT_FALSE(DispatchEvent(t.top, KeyDown(4), {}, nullptr)) << "a2x would have consumed it";
    EXPECT_EQ(FindCapturer(t.top), nullptr);
    EXPECT_EQ(TakeFocusRequest(t.top), std::nullopt);
    std::vector<Rect> bounds;
    CollectBounds(t.top, BoundsFilter::All, bounds);
    EXPECT_EQ(bounds.size(), 2u) << "a and b only: nothing inside a can be navigated to";

    t.journal.Clear();
    t.a->SetVisible(false);
    EXPECT_TRUE(t.journal.Of("CancelInteraction").empty()) << "hiding a hidden Compound cancels nothing";
    // A poll takes the request away, so it is still there only because the walk over the hidden
    // tree never reached a2x.
    t.a->SetVisible(true);
    EXPECT_EQ(TakeFocusRequest(t.top), (Point{0.5f, 0.5f})) << "the request waited";
}

TEST(TreeWalksTest, ThePointsOnTheRightAndBottomEdgesAreInside) {
    // Binary fractions make the edges exact in float: 0.25 + 0.25 = 0.5 and 0.5 + 0.125 = 0.625.
    // The two outside points pass an edge by about 0.0000001, which is still a distinct float.
    const Rect r{0.25f, 0.5f, 0.25f, 0.125f};
    EXPECT_TRUE(RectContains(r, {0.5f, 0.625f}));
    EXPECT_TRUE(RectContains(r, {0.25f, 0.5f}));
    EXPECT_FALSE(RectContains(r, {0.5000001f, 0.6f}));
    EXPECT_FALSE(RectContains(r, {0.3f, 0.6250001f}));
}

TEST(TreeWalksTest, DestructionSkipsNullEntriesAndGoesFirstToLast) {
    ProbeJournal journal;
    {
        // The inner scope destroys the list while the journal is still alive to be read. y comes
        // before y1: a widget reports its end before its children do.
        ChildList list;
        AddProbe(list, "x", &journal);
        list.Add(nullptr);
        WidgetProbe* y = AddProbe(list, "y", &journal);
        AddProbe(y->OwnChildren(), "y1", &journal);
        AddProbe(list, "z", &journal);
    }
    EXPECT_EQ(journal.Of("Destroyed"), (Names{"x", "y", "y1", "z"}));
}

// A slot that replaces the list being walked: the walk stops at that list, the replaced widgets live
// until the outermost walk has ended, then go first to last.
TEST(TreeWalksTest, ChildrenReplacedDuringAWalkLiveUntilItEnds) {
    ProbeJournal journal;
    ChildList top;
    WidgetProbe* holder = AddProbe(top, "holder", &journal);
    WidgetProbe* first = AddProbe(holder->OwnChildren(), "first", &journal);
    WidgetProbe* second = AddProbe(holder->OwnChildren(), "second", &journal);
    AddProbe(second->OwnChildren(), "inner", &journal);
    AddProbe(top, "after", &journal);
    bool firstDestroyed = false;
    first->destroyed = &firstDestroyed;
    first->onUpdate = [&] {
        ChildList replacement;
        AddProbe(replacement, "new", &journal);
        // This runs inside first's own onUpdate, so destroying first here would destroy the
        // function while it executes. SetChildren takes the new list at once but keeps the old
        // widgets until UpdateTree ends.
        holder->SetChildren(std::move(replacement));
        EXPECT_TRUE(replacement.empty());
        EXPECT_FALSE(firstDestroyed) << "still inside the walk";
    };

    UpdateTree(top, FrameState{});
    EXPECT_TRUE(firstDestroyed);
    // second and inner are still alive at this point of the walk but no longer visited, and new
    // has to wait for the next UpdateTree.
    EXPECT_EQ(journal.Of("Update"), (Names{"holder", "first", "after"}))
        << "the replaced list's walk stopped; the outer list went on";
    EXPECT_EQ(journal.Of("Destroyed"), (Names{"first", "second", "inner"}));

    journal.Clear();
    UpdateTree(top, FrameState{});
    EXPECT_EQ(journal.Of("Update"), (Names{"holder", "new", "after"}));
}

TEST(TreeWalksTest, SetChildrenOutsideAWalkDestroysAtOnceAndIgnoresItsOwnList) {
    ProbeJournal journal;
    Compound compound;
    AddProbe(compound.OwnChildren(), "old1", &journal);
    AddProbe(compound.OwnChildren(), "old2", &journal);
    // Handing a Compound its own list must not empty it. The exact "Destroyed" list further down
    // also shows that this call destroyed nothing.
    compound.SetChildren(std::move(compound.OwnChildren()));
    EXPECT_EQ(compound.OwnChildren().size(), 2u) << "its own list changes nothing";
    ChildList replacement;
    AddProbe(replacement, "new", &journal);
    compound.SetChildren(std::move(replacement));
    EXPECT_EQ(journal.Of("Destroyed"), (Names{"old1", "old2"}));
    ASSERT_EQ(compound.OwnChildren().size(), 1u);
}

} // namespace
