// The menu controller: page changes with their fades, the refusals, the back stack, the event queue, the
// canvas, the capture modes and the tutorial's own close.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "core/platform/Sdl.h"
#include "core/platform/TextInput.h"
#include "menus/ControllerSteps.h"
#include "menus/MenuCommands.h"
#include "support/ScopedEnvironment.h"
#include "support/WidgetProbe.h"
#include "support/XvfbServer.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::MenuTest;
using Menu::OpenMode;
using Menu::TransitionState;

// The tests use the scancode only to tell one key event from another; the other fields keep their
// defaults.
Event Key(int scancode) {
    Event event;
    event.kind = EventKind::KeyDown;
    event.scancode = scancode;
    return event;
}

Event Of(EventKind kind) {
    Event event;
    event.kind = kind;
    return event;
}

using ControllerTest = MenuTest;

TEST_F(ControllerTest, WithNothingOpenThePageSwitchesOnTheFirstStepAndFadesInOverHalfASecond) {
    const Menu::ControllerState& c = Menu::Controller();
    // Opening only arms the change. The page is built by the next Tick, which is why the journal
    // and c.page are looked at after it.
    ASSERT_TRUE(Menu::OpenMenu(2, OpenMode::Forward));
    EXPECT_EQ(c.state, TransitionState::Opening);
    EXPECT_TRUE(Menu::IsActive());
    Menu::Tick(0.1f);
    ASSERT_NE(c.page, nullptr);
    EXPECT_EQ(c.currentId, 2);
    EXPECT_EQ(c.state, TransitionState::Revealing);
    // The 0.1 s of the step that switched the page is not counted towards the fade, which starts
    // at exactly 0.
    EXPECT_EQ(c.fade, 0.0f);
    Menu::Tick(0.25f);
    // The fade lasts 0.5 s, so 0.25 s gives 0.5 and a second 0.25 s gives 1. Reaching 1 is what
    // makes the state Idle.
    EXPECT_FLOAT_EQ(c.fade, 0.5f);
    EXPECT_EQ(c.state, TransitionState::Revealing);
    Menu::Tick(0.25f);
    EXPECT_EQ(c.fade, 1.0f);
    EXPECT_EQ(c.state, TransitionState::Idle);
    EXPECT_TRUE(Menu::IsTopPageIdle(c.page.get()));
    EXPECT_EQ(pages.Journal(), (std::vector<std::string>{"build 2"}));
}

TEST_F(ControllerTest, TheOpenIdAnOverlayOrAChangeInProgressRefusesAnOpenAndChangesNothing) {
    Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    EXPECT_FALSE(Menu::OpenMenu(21, OpenMode::Forward)) << "the open id";
    EXPECT_EQ(c.state, TransitionState::Idle);

    // The overlay is set directly, without a popup command. It blocks the open and also means the
    // page beneath no longer counts as the idle top page.
    c.overlay = std::make_unique<Engine::UI::Page>();
    EXPECT_FALSE(Menu::OpenMenu(25, OpenMode::Forward)) << "an overlay";
    EXPECT_FALSE(Menu::IsTopPageIdle(c.page.get()));
    c.overlay.reset();

    ASSERT_TRUE(Menu::OpenMenu(25, OpenMode::Forward));
    EXPECT_FALSE(Menu::OpenMenu(26, OpenMode::Forward)) << "a change in progress";
    EXPECT_EQ(c.pendingId, 25);
    EXPECT_EQ(c.state, TransitionState::Opening);

    // Closing clears the page and the pending change, so the missing loader is the only reason
    // left for the refusal.
    Menu::CloseMenus();
    c.menuLoader = nullptr;
    EXPECT_FALSE(Menu::OpenMenu(2, OpenMode::Forward)) << "no menu loader";
    EXPECT_FALSE(Menu::IsActive());
}

TEST_F(ControllerTest, BackReturnsThroughTheStackOfForwardOpens) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(2));
    ASSERT_TRUE(Show(21));
    ASSERT_TRUE(Show(25));
    // A forward open pushes the page it leaves: 21 pushed 2, then 25 pushed 21. Going back takes
    // 21 off and does not push 25, which leaves {2}.
    EXPECT_EQ(c.backStack, (std::vector<int>{2, 21}));
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::GoBack));
    Ticks(5);
    EXPECT_EQ(c.currentId, 21);
    EXPECT_EQ(c.backStack, (std::vector<int>{2}));
    // Reset empties the stack, and page 21, which it leaves, is not pushed either.
    ASSERT_TRUE(Show(30, OpenMode::Reset));
    EXPECT_TRUE(c.backStack.empty());
}

TEST_F(ControllerTest, AMultiplayerPageOpenedFromNothingStacksTheFrontEndPath) {
    for (const int id : {4, 9}) {
        SCOPED_TRACE(id);
        // Without this the second id would open from the first page and stack that one instead.
        Menu::CloseMenus();
        ASSERT_TRUE(Show(id));
        // The last entry is the first to return to, so going back leads through 3, then 30, then
        // 2.
        EXPECT_EQ(Menu::Controller().backStack, (std::vector<int>{2, 30, 3}));
    }
}

TEST_F(ControllerTest, AnIdWithoutAPageCompletesItsFadeAndKeepsTheStack) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    // The page factory gives no page for an id listed here.
    pages.refused = {22};
    ASSERT_TRUE(Menu::OpenMenu(22, OpenMode::Forward));
    Ticks(5);
    EXPECT_EQ(c.page, nullptr);
    // The change must still run to its end. If it stopped on the missing page, the state would
    // stay busy and refuse later opens. With no page the menus count as inactive, although the
    // stack still holds 21.
    EXPECT_EQ(c.state, TransitionState::Idle);
    EXPECT_EQ(c.fade, 1.0f);
    EXPECT_EQ(c.backStack, (std::vector<int>{21}));
    EXPECT_FALSE(Menu::IsActive());
}

TEST_F(ControllerTest, TheNewPageIsBuiltBeforeTheOldOneIsDestroyed) {
    ASSERT_TRUE(Show(2));
    ASSERT_TRUE(Show(21));
    // No Tick runs after this, so the page is destroyed at once and without a fade, which adds the
    // last journal entry.
    Menu::CloseMenus();
    EXPECT_EQ(pages.Journal(), (std::vector<std::string>{"build 2", "build 21", "destroy 2", "destroy 21"}));
}

TEST_F(ControllerTest, FocusLossDropsTheFramesEarlierEventsAndMotionIsNeverQueued) {
    const Menu::ControllerState& c = Menu::Controller();
    // Without a page there is nobody to receive events, so they are discarded and do not wait for
    // the next page.
    Menu::QueueInputEvent(Key(4));
    EXPECT_TRUE(c.events.empty()) << "no page";
    ASSERT_TRUE(Show(21));
    Event motion = Of(EventKind::MouseMotion);
    motion.xrel = 3.0f;
    Menu::QueueInputEvent(Key(4));
    Menu::QueueInputEvent(motion);
    Menu::QueueInputEvent(Of(EventKind::TextInput));
    EXPECT_TRUE(c.mouseInUse) << "motion marks the mouse in use";
    // The key and the text event are queued, while the motion only leaves its mark on mouseInUse.
    ASSERT_EQ(c.events.size(), 2u);
    Menu::QueueInputEvent(Of(EventKind::WindowFocusLost));
    Menu::QueueInputEvent(Key(5));
    // The focus loss removes the two waiting events but is queued itself, so the page still learns
    // of it. The key that comes later follows it, which makes two again.
    ASSERT_EQ(c.events.size(), 2u);
    EXPECT_EQ(c.events[0].kind, EventKind::WindowFocusLost);
    EXPECT_EQ(c.events[1].scancode, 5);
}

TEST_F(ControllerTest, APageChangeInTheMiddleOfTheEventsDropsTheRest) {
    Karnwick::Testing::WidgetProbe* probe = nullptr;
    pages.onBuild = [&probe](Engine::UI::Page& page, int id) {
        // Only page 21 gets a probe, so the pointer cannot be replaced by a build of another page.
        if (id != 21)
            return;
        probe = Karnwick::Testing::AddProbe(page.Widgets(), "field");
        probe->onEvent = [](const Event& event) {
            if (event.scancode == 4)
                Menu::Command::Post(Menu::Command::OpenPage(25));
            return true;
        };
    };
    ASSERT_TRUE(Show(21));
    ASSERT_NE(probe, nullptr);
    // Both keys wait in the same frame. The handler of the first posts an open, which is carried
    // out before the second is delivered. Key 5 was meant for a page that is now being left, so it
    // is dropped.
    Menu::QueueInputEvent(Key(4));
    Menu::QueueInputEvent(Key(5));
    Menu::Tick(0.01f);
    ASSERT_EQ(probe->events.size(), 1u);
    EXPECT_EQ(probe->events[0].scancode, 4);
    EXPECT_EQ(Menu::Controller().pendingId, 25);
    EXPECT_EQ(Menu::Controller().state, TransitionState::Opening);
}

TEST_F(ControllerTest, TheCanvasIsLetterboxedToFourByThree) {
    // At 1080 high, a 4:3 canvas is 1440 wide: 1440 / 1920 = 0.75, and the remaining 0.25 is split
    // into two side bars of 0.125.
    const Menu::CanvasViewport wide = Menu::ComputeCanvasViewport(1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(wide.offsetX, 0.125f);
    EXPECT_FLOAT_EQ(wide.scaleX, 0.75f);
    EXPECT_EQ(wide.offsetY, 0.0f);
    EXPECT_EQ(wide.scaleY, 1.0f);
    // Here the width is the limit: 800 wide gives 600 high, 600 / 1280 = 0.46875, and half of the
    // remainder is 0.265625 above and below.
    const Menu::CanvasViewport tall = Menu::ComputeCanvasViewport(800.0f, 1280.0f);
    EXPECT_FLOAT_EQ(tall.offsetY, 0.265625f);
    EXPECT_FLOAT_EQ(tall.scaleY, 0.46875f);
    EXPECT_EQ(tall.offsetX, 0.0f);
    const Menu::CanvasViewport exact = Menu::ComputeCanvasViewport(640.0f, 480.0f);
    EXPECT_EQ(exact.scaleX, 1.0f);
    EXPECT_EQ(exact.offsetX, 0.0f);

    // Canvas x 0.5 lies at window x 960; and back.
    Menu::WarpPointer({0.5f, 0.25f}, wide, 1920.0f, 1080.0f);
    // x is (0.125 + 0.5 * 0.75) * 1920 = 960, and y is 0.25 * 1080 = 270 as there is no vertical
    // bar. CanvasPointer undoes the same steps.
    EXPECT_FLOAT_EQ(Menu::Controller().pointerX, 960.0f);
    EXPECT_FLOAT_EQ(Menu::Controller().pointerY, 270.0f);
    EXPECT_TRUE(Menu::Controller().pointerVisible);
    const Engine::UI::Point back = Menu::CanvasPointer(wide, 1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(back.x, 0.5f);
    EXPECT_FLOAT_EQ(back.y, 0.25f);
}

TEST_F(ControllerTest, CaptureModeTwoStartsTextInputAndThreeHidesThePointerUntilItEnds) {
    Karnwick::Testing::WidgetProbe* probe = nullptr;
    pages.onBuild = [&probe](Engine::UI::Page& page, int) {
        probe = Karnwick::Testing::AddProbe(page.Widgets(), "field");
    };
    Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    // The pointer starts visible, so that hiding it in mode 3 and showing it again in mode 0 are
    // both real changes.
    c.pointerVisible = true;
    probe->captureMode = 2;
    Menu::InvalidatePageLayout(); // a widget's capture changes with what runs on the page
    Menu::UpdateCaptureMode();
    EXPECT_TRUE(c.textInputActive);
    EXPECT_TRUE(Engine::Platform::TextInputActive(nullptr));
    probe->captureMode = 3;
    Menu::InvalidatePageLayout(); // a widget's capture changes with what runs on the page
    Menu::UpdateCaptureMode();
    // Moving from mode 2 straight to 3 must also end the text input that mode 2 began, in the
    // controller's flag and in the platform alike.
    EXPECT_FALSE(c.textInputActive);
    EXPECT_FALSE(Engine::Platform::TextInputActive(nullptr));
    EXPECT_FALSE(c.pointerVisible);
    // Records that the capture hid the pointer. When the mode returns to 0 the pointer comes back
    // and the flag is cleared.
    EXPECT_TRUE(c.pointerHiddenByCapture);
    probe->captureMode = 0;
    Menu::InvalidatePageLayout(); // a widget's capture changes with what runs on the page
    Menu::UpdateCaptureMode();
    EXPECT_TRUE(c.pointerVisible);
    EXPECT_FALSE(c.pointerHiddenByCapture);

    // Text input is started again so that closing the menus has something to stop.
    probe->captureMode = 2;
    Menu::InvalidatePageLayout(); // a widget's capture changes with what runs on the page
    Menu::UpdateCaptureMode();
    Menu::CloseMenus();
    EXPECT_FALSE(c.textInputActive) << "closing the menus stops text input";
    EXPECT_FALSE(Engine::Platform::TextInputActive(nullptr));
}

TEST_F(ControllerTest, UnderARealWindowCaptureModeTwoStartsAndStopsTheTextInput) {
    if (!Karnwick::Testing::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::XvfbServer server("320x240x24");
    ASSERT_TRUE(server.Running());
    // Both variables must be set before the subsystems start, as SDL picks its video driver and
    // display then. They are declared after the server, so they are restored before it is
    // destroyed.
    const Karnwick::Testing::ScopedEnvironment display("DISPLAY", server.Display());
    const Karnwick::Testing::ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    ASSERT_TRUE(Engine::Platform::InitializeSubsystems()) << Engine::Platform::LastError();
    SDL_Window* window = SDL_CreateWindow("menus", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Without this stop, the check for active text input below would pass even if the page had
    // started nothing.
    SDL_StopTextInput(); // SDL2 starts with text input on
    Karnwick::Testing::WidgetProbe* probe = nullptr;
    pages.onBuild = [&probe](Engine::UI::Page& page, int) {
        probe = Karnwick::Testing::AddProbe(page.Widgets(), "field");
        probe->captureMode = 2;
    };
    // The probe asks for mode 2 from the moment it is built, so showing the page until it is idle
    // applies the capture with no direct call to UpdateCaptureMode.
    ASSERT_TRUE(Show(21));
    EXPECT_TRUE(Menu::Controller().textInputActive) << "the idle page's capture";
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    probe->captureMode = 0;
    Menu::InvalidatePageLayout();
    Menu::UpdateCaptureMode();
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
    // The menus close while the window and SDL still exist; the window goes next and the
    // subsystems last.
    Menu::CloseMenus();
    SDL_DestroyWindow(window);
    Engine::Platform::ShutdownSubsystems();
}

TEST_F(ControllerTest, TheTutorialClosesItselfButNotWhileALoadRuns) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Menu::OpenTutorial("Hold to climb", {1.0, true}));
    EXPECT_FALSE(Menu::OpenTutorial("again", {1.0, true})) << "a menu is active";
    Ticks(3);
    ASSERT_EQ(c.currentId, Menu::TutorialId);
    ASSERT_EQ(c.state, TransitionState::Idle);
    // In microseconds, so 0.6 s a frame. The countdown uses this clock value and not the argument
    // of Tick: one Tick(0.01f) takes the time left from 1.0 to 0.4.
    Engine::Core::Clock::Data().frameDelta = 600'000;
    Engine::Core::App().loadingActive = true;
    Ticks(3);
    EXPECT_DOUBLE_EQ(c.tutorialTimeLeft, 1.0) << "held while loading";
    Engine::Core::App().loadingActive = false;
    Menu::Tick(0.01f);
    EXPECT_DOUBLE_EQ(c.tutorialTimeLeft, 0.4);
    EXPECT_EQ(c.state, TransitionState::Idle);
    // The next 0.6 s exceeds the 0.4 s left, so the close begins and the automatic flag is cleared
    // along with it.
    Menu::Tick(0.01f);
    EXPECT_EQ(c.state, TransitionState::Closing);
    EXPECT_FALSE(c.tutorialAutoClose);
    Ticks(3);
    EXPECT_FALSE(Menu::IsActive());
}

TEST_F(ControllerTest, CloseAfterTransitionFadesOutAndDropsTheQueues) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    // An event and a command are left waiting, to show that starting the close empties both queues
    // at once, before any Tick.
    Menu::QueueInputEvent(Key(4));
    Menu::Command::Post(Menu::Command::OpenPage(25));
    Menu::CloseAfterTransition();
    EXPECT_EQ(c.state, TransitionState::Closing);
    EXPECT_TRUE(c.events.empty());
    EXPECT_TRUE(c.commands.empty());
    Menu::Tick(0.25f);
    // The fade-out also takes 0.5 s, running from 1 down to 0. The page lives through it and is
    // destroyed only at the end.
    EXPECT_FLOAT_EQ(c.fade, 0.5f);
    EXPECT_NE(c.page, nullptr);
    Menu::Tick(0.25f);
    EXPECT_EQ(c.page, nullptr);
    EXPECT_FALSE(Menu::IsActive());
}

} // namespace
