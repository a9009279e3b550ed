// Popups: answered once (by a choice or the countdown's expiry, whichever comes first), the countdown's
// lines, the choice column and its focus request, and ShowPopup's one overlay.
#include "menus/Menus.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Popup.h"

#include <gtest/gtest.h>

#include <memory>

namespace popup_test {

using namespace Engine::UI;

// The popup's column, its message and its choice buttons.
Container& Column(Popup& popup) {
    // These helpers depend on how Popup builds its tree: the column is child 0, and inside it the
    // message is child 0 and the container of choices child 1. The static_casts are not checked,
    // so a change to that order must be repeated here or the tests read an object as the wrong
    // type.
    return *static_cast<Container*>(popup.OwnChildren()[0]);
}
Container& Choices(Popup& popup) {
    return *static_cast<Container*>(Column(popup).OwnChildren()[1]);
}
Button& Choice(Popup& popup, std::size_t i) {
    return *static_cast<Button*>(Choices(popup).OwnChildren()[i]);
}
TimedPopupMessage& Message(Popup& popup) {
    return *static_cast<TimedPopupMessage*>(Column(popup).OwnChildren()[0]);
}

// The expiry action keeps the pointer to the counter, so the counter must outlive the popup.
PopupCountdown Countdown(float seconds, int* expired) {
    return {seconds, "Closing in %d seconds", "Closing in %d second", [expired] { ++*expired; }};
}

FrameState Step(float dt) {
    FrameState frame;
    frame.dt = dt;
    return frame;
}

TEST(PopupTest, TwoChoicesActivatedInOneFrameRunOnlyTheFirstAndALaterExpiryNothing) {
    int yes = 0;
    int no = 0;
    int expired = 0;
    Popup popup("Quit?", {{"YES", [&] { ++yes; }, 0}, {"NO", [&] { ++no; }, 0}}, Countdown(0.5f, &expired), 0);
    EXPECT_FALSE(popup.Answered());
    // NO is activated before YES, which is second in time though first in the list, so it is the
    // order of activation that counts.
    Choice(popup, 1).Activate(false);
    Choice(popup, 0).Activate(false);
    EXPECT_TRUE(popup.Answered());
    EXPECT_EQ(no, 1);
    EXPECT_EQ(yes, 0);
    // One second is more than the half second on the countdown. The message still runs out and
    // reports itself finished, but the answer already given keeps the expiry action from running.
    Message(popup).Update(Step(1.0f));
    EXPECT_TRUE(Message(popup).Finished());
    EXPECT_EQ(expired, 0);
}

TEST(PopupTest, TheCountdownShowsItsLinesAndExpiresOnce) {
    struct Case {
        float seconds;
        const char* text;
    };
    const PopupCountdown lines{0.0f, "Closing in %d seconds", "Closing in %d second", {}};
    // Seconds are rounded up and never shown below 1: 1.2 gives 2, while 0.9, 0 and -3 all give 1.
    // The second line, the singular, is used when the shown number is 1; exactly 2.0 stays 2.
    for (const Case c : {Case{1.2f, "Saved\n\nClosing in 2 seconds"}, Case{0.9f, "Saved\n\nClosing in 1 second"},
                         Case{0.0f, "Saved\n\nClosing in 1 second"}, Case{-3.0f, "Saved\n\nClosing in 1 second"},
                         Case{2.0f, "Saved\n\nClosing in 2 seconds"}}) {
        PopupCountdown countdown = lines;
        countdown.secondsLeft = c.seconds;
        EXPECT_EQ(FormatCountdownMessage("Saved", countdown), c.text) << c.seconds;
    }
    // Five seconds choose the plural line, which is empty, so the blank lines before it are left
    // out too.
    EXPECT_EQ(FormatCountdownMessage("Saved", {5.0f, "", "x", {}}), "Saved") << "an empty line";
    // Half a second counts as 1 and chooses the singular line, here a lone percent sign, which is
    // shown as it stands.
    EXPECT_EQ(FormatCountdownMessage("Saved", {0.5f, "", "%", {}}), "Saved\n\n%") << "too short to hold %d";
    // Only the first %d is replaced. The message may be empty; the two line breaks are added all
    // the same.
    EXPECT_EQ(FormatCountdownMessage("", {0.5f, "", "%d%d", {}}), "\n\n1%d");

    int expired = 0;
    Popup popup("Saved", {}, Countdown(1.2f, &expired), 1);
    TimedPopupMessage& message = Message(popup);
    EXPECT_EQ(message.Label().Label(), "Saved\n\nClosing in 2 seconds");
    // The countdown goes 1.2, 0.9, 0.4 and then below zero, where it is held at 0. The text
    // changes in the first step because 0.9 rounds up to 1.
    message.Update(Step(0.3f));
    EXPECT_EQ(message.Label().Label(), "Saved\n\nClosing in 1 second");
    message.Update(Step(0.5f));
    EXPECT_EQ(expired, 0);
    message.Update(Step(0.5f));
    EXPECT_EQ(message.Label().Label(), "Saved\n\nClosing in 1 second");
    EXPECT_EQ(message.SecondsLeft(), 0.0f);
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(popup.Answered());
    // Further updates after the end must not run the expiry again.
    message.Update(Step(0.5f));
    EXPECT_EQ(expired, 1);
}

TEST(PopupTest, WithoutChoicesTheColumnIsHiddenAndNavigationFindsNothing) {
    auto popup = std::make_unique<Popup>("", std::vector<PopupChoice>{}, std::nullopt, 2);
    // The choice container exists even when it is empty, which keeps the child indices of the
    // helpers above valid.
    EXPECT_FALSE(Choices(*popup).IsVisible());
    EXPECT_EQ(Column(*popup).drawPanel, 0) << "unframed";
    ChildList widgets;
    // The popup moves into the list and from there into the page; the unique_ptr is null from here
    // on, so its checks come first.
    widgets.Add(std::move(popup));
    Page page(std::move(widgets));
    PointerState state;
    state.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    // Places the widgets before navigation looks for a target.
    page.Layout(state);
    Engine::Platform::Event down;
    down.kind = Engine::Platform::EventKind::KeyDown;
    down.scancode = 81;
    Point pointer{0.5f, 0.1f};
    page.Navigate(down, pointer);
    EXPECT_EQ(pointer, (Point{0.5f, 0.1f}));
}

TEST(PopupTest, TheDefaultChoiceGetsTheFocusRequestElseTheFirst) {
    // The third value of a choice marks the default. B has it, so B alone asks for the focus.
    Popup marked("?", {{"A", {}, 0}, {"B", {}, 1}, {"C", {}, 0}}, std::nullopt, 1);
    EXPECT_EQ(Choice(marked, 0).focusRequest, 0);
    EXPECT_EQ(Choice(marked, 1).focusRequest, 1);
    EXPECT_EQ(Choice(marked, 2).focusRequest, 0);
    EXPECT_EQ(Column(marked).drawPanel, 1);
    EXPECT_EQ(Choice(marked, 0).shadowOnlyWhenHighlighted, 1);
    // No choice is marked, so the request falls to the first one.
    Popup plain("?", {{"A", {}, 0}, {"B", {}, 0}}, std::nullopt, 2);
    EXPECT_EQ(Choice(plain, 0).focusRequest, 1);
    EXPECT_EQ(Choice(plain, 1).focusRequest, 0);
    EXPECT_EQ(Choice(plain, 0).shadowOnlyWhenHighlighted, 0);
    // An empty action answers without running anything.
    Choice(plain, 1).Activate(false);
}

class ShowPopupTest : public ::testing::Test {
protected:
    // The menu controller is global and outlives each test, so the page and overlay placed in it
    // have to be closed here, or the next test would find a popup already open.
    void TearDown() override {
        Engine::Menu::CloseMenus();
        Engine::Menu::Controller().restorePointer = false;
    }
};

TEST_F(ShowPopupTest, ASecondPopupWhileOneIsOpenIsDestroyedAndTheFirstKept) {
    auto current = std::make_unique<Page>();
    auto* probe = Karnwick::Testing::AddProbe(current->Widgets(), "button");
    // The controller owns the page from here on; probe stays valid only as long as the page does.
    Engine::Menu::Controller().page = std::move(current);

    // The use count shows whether the popup is alive: its choice's action holds a copy of the
    // token, so the count is 2 while the popup exists and 1 once it is destroyed.
    auto token = std::make_shared<int>(0);
    ASSERT_TRUE(ShowPopup(std::make_unique<Popup>("first", std::vector<PopupChoice>{{"OK", [token] {}, 0}},
                                                  std::nullopt, 0),
                          {0.25f, 0.75f}));
    const Engine::Menu::ControllerState& menus = Engine::Menu::Controller();
    ASSERT_NE(menus.overlay, nullptr);
    Engine::UI::Page* first = menus.overlay.get();
    // Opening the popup cancels what was in progress on the page beneath and saves the pointer, so
    // that it can be put back later.
    EXPECT_TRUE(probe->interactionCancelled);
    EXPECT_TRUE(menus.restorePointer);
    EXPECT_EQ(menus.savedPointer[0], 0.25f);
    EXPECT_EQ(menus.savedPointer[1], 0.75f);
    EXPECT_EQ(token.use_count(), 2);

    auto second = std::make_shared<int>(0);
    EXPECT_FALSE(ShowPopup(std::make_unique<Popup>("second", std::vector<PopupChoice>{{"OK", [second] {}, 0}},
                                                   std::nullopt, 0),
                           {0.5f, 0.5f}));
    EXPECT_EQ(second.use_count(), 1) << "the new popup is destroyed";
    EXPECT_EQ(menus.overlay.get(), first);
    // The refused popup came with (0.5, 0.5); the position saved for the first one must not be
    // overwritten by it.
    EXPECT_EQ(menus.savedPointer[0], 0.25f);
    EXPECT_FALSE(ShowPopup(nullptr, {0.5f, 0.5f}));

    Engine::Menu::CloseMenus();
    EXPECT_EQ(token.use_count(), 1) << "closing the menus destroys the overlay";
    EXPECT_EQ(menus.overlay, nullptr);
}

} // namespace popup_test
