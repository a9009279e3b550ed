/*
 * Checks the debug hot keys and the event pump that feeds them. The first tests pass hand-made
 * events straight to HandleHotkey, where true means the key was consumed and false lets it go on
 * to others. The later ones start SDL, push events into its queue and run PumpEvents or
 * PumpLoadingEvents, so the translation from SDL is covered too. Effects are read from
 * program-wide state such as App(), the render flags, the clock and the rewind recorder, which is
 * reset before each test.
 */
#include "app/EventPump.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "app/SpineTestSupport.h"
#include "core/config/Settings.h"
#include "core/platform/Mouse.h"
#include "debug/DebugTools.h"
#include "input/InputFixture.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "render/Renderer.h"
#include "support/ScopedEnvironment.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Page.h"
#include "world/rewind/Rewind.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Engine::Core;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::ManualTicks;

Event Key(EventKind kind, int scancode, bool repeat = false) {
    Event event;
    event.kind = kind;
    event.scancode = scancode;
    event.repeat = repeat;
    return event;
}

Event Down(int scancode, bool repeat = false) {
    return Key(EventKind::KeyDown, scancode, repeat);
}
Event Up(int scancode) {
    return Key(EventKind::KeyUp, scancode);
}

class EventPumpTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetShell(); }

    Karnwick::Testing::ShellState shell;
    ManualTicks ticks;
};

// F2 is consumed in every case here, even when nothing comes of it. Only a first press with a
// renderer ready leaves a request.
TEST_F(EventPumpTest, F2RequestsTheOtherBackendOnlyWhileARendererRuns) {
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF2)));
    EXPECT_FALSE(Engine::Render::Selection().switchPending) << "no renderer";
    Engine::Render::SetRendererReady(true);
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF2, true)));
    EXPECT_FALSE(Engine::Render::Selection().switchPending) << "a repeat";
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF2)));
    EXPECT_TRUE(Engine::Render::Selection().switchPending);
    EXPECT_EQ(Engine::Render::Selection().requested, Engine::Render::BackendDirect3D9);
    // The press only records a wish, so the test changes the active backend itself. The next press
    // must then ask for Vulkan, which shows that the choice follows the active backend.
    Engine::Render::SetActiveBackend(Engine::Render::BackendDirect3D9);
    EXPECT_TRUE(HandleHotkey(Up(ScancodeF2)));
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF2)));
    EXPECT_EQ(Engine::Render::Selection().requested, Engine::Render::BackendVulkan);
}

// Unlike F2, a repeated F1 is not consumed. It returns false and leaves the display as the first
// press set it.
TEST_F(EventPumpTest, F1TogglesOnceAndRepeatsGoOnToTheMenus) {
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF1)));
    EXPECT_TRUE(App().diagnosticsVisible);
    EXPECT_FALSE(HandleHotkey(Down(ScancodeF1, true)));
    EXPECT_TRUE(App().diagnosticsVisible);
    EXPECT_TRUE(HandleHotkey(Up(ScancodeF1)));
    EXPECT_TRUE(App().diagnosticsVisible);
    // An active movie blocks the toggle but not the consuming: the display stays on from before.
    Engine::Movies::Request().active = true;
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF1))) << "consumed even while blocked";
    EXPECT_TRUE(App().diagnosticsVisible);
}

TEST_F(EventPumpTest, F12RequestsAScreenshotUnlessAMenuIsOpen) {
    Engine::Movies::Request().active = true; // a movie does not block F12
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF12)));
    EXPECT_TRUE(Engine::Render::Flags().screenshotRequest);
    // Cleared by hand, so that the check at the end can only see a request made by the second
    // press.
    Engine::Render::Flags().screenshotRequest = false;
    Engine::Menu::Controller().page = std::make_unique<Engine::UI::Page>();
    Engine::Menu::Controller().currentId = 7;
    EXPECT_TRUE(HandleHotkey(Down(ScancodeF12)));
    EXPECT_FALSE(Engine::Render::Flags().screenshotRequest);
}

TEST_F(EventPumpTest, OtherKeysAndEventsAreNotHotKeys) {
    EXPECT_FALSE(HandleHotkey(Down(4)));
    Event text;
    text.kind = EventKind::TextInput;
    EXPECT_FALSE(HandleHotkey(text));
}

// Pausing must be fully reversible: game time, freeze depth, free camera and recorder state all
// return to what they were, even if the clock steps during the pause.
TEST_F(EventPumpTest, PausingTwiceRestoresGameTimeExactly) {
    Clock::BeginFrame(0, 1.0f);
    Clock::BeginFrame(33'334, 1.0f);
    // Takes all the steps that are due, so no leftover step can change the time noted next.
    while (Clock::TryStep(1.0f, false)) {
    }
    const double before = Clock::GameSeconds();
    // State 1 is the one to come back to: the pause changes it to 6 and the second press restores
    // it.
    auto recorder = std::make_unique<Engine::World::Rewind::Clock>();
    recorder->state = 1;
    recorder->entries.emplace_back();
    Engine::World::Rewind::Install(std::move(recorder));

    EXPECT_TRUE(HandleHotkey(Down(ScancodeP)));
    EXPECT_TRUE(App().debugPaused);
    EXPECT_TRUE(Engine::Debug::FreeCamera().enabled);
    EXPECT_EQ(Clock::Data().freezeDepth, 1);
    EXPECT_EQ(Engine::World::Rewind::Current()->state, 6);

    // Another 33,333 microseconds pass while paused, which gives the second press something to
    // undo.
    Clock::BeginFrame(66'667, 1.0f); // steps taken meanwhile advance game time
    while (Clock::TryStep(1.0f, false)) {
    }
    EXPECT_TRUE(HandleHotkey(Up(ScancodeP)));
    EXPECT_TRUE(HandleHotkey(Down(ScancodeP)));
    EXPECT_FALSE(App().debugPaused);
    EXPECT_FALSE(Engine::Debug::FreeCamera().enabled);
    EXPECT_EQ(Clock::Data().freezeDepth, 0);
    // Game time is back at the noted value, so the steps taken during the pause do not count.
    EXPECT_DOUBLE_EQ(Clock::GameSeconds(), before);
    EXPECT_EQ(Engine::World::Rewind::Current()->state, 1);
}

TEST_F(EventPumpTest, PDoesNothingWhileAMovieOrAMenuIsUp) {
    Engine::Movies::Request().active = true;
    EXPECT_TRUE(HandleHotkey(Down(ScancodeP)));
    EXPECT_FALSE(App().debugPaused);
    Engine::Movies::Request().active = false;
    // No page is open yet, only a transition with a menu pending. That alone must be enough to
    // block P.
    Engine::Menu::Controller().state = Engine::Menu::TransitionState::Revealing;
    Engine::Menu::Controller().pendingId = 5;
    EXPECT_TRUE(HandleHotkey(Down(ScancodeP)));
    EXPECT_FALSE(App().debugPaused);
}

// Both losing and regaining focus must ask for a clock resync, but a call that changes nothing
// must not.
TEST_F(EventPumpTest, FocusChangesKeepTheClockInStep) {
    SetAppActive(false);
    EXPECT_FALSE(IsAppActive());
    EXPECT_TRUE(App().deactivated);
    EXPECT_TRUE(App().clockResync);
    // Cleared by hand, because otherwise the flag from the first call would hide what the second
    // one does.
    App().clockResync = false;
    SetAppActive(false);
    EXPECT_FALSE(App().clockResync) << "no change, no resync";
    SetAppActive(true);
    EXPECT_TRUE(IsAppActive());
    EXPECT_FALSE(App().deactivated);
    EXPECT_TRUE(App().clockResync);
}

class PumpWithSdl : public EventPumpTest {
protected:
    // The base reset runs first. Starting SDL can queue events of its own, and these are flushed
    // so that a test sees just the ones it pushes.
    void SetUp() override {
        EventPumpTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_Quit();
        EventPumpTest::TearDown();
    }

    // Built with the fixture and so in place before SetUp calls SDL_Init. The dummy driver lets
    // the tests run without a display.
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};

    static void PushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    static void PushKey(SDL_Scancode scancode) {
        // Zeroed, so the repeat count is 0 and the event reads as a first press. Only the scancode
        // is filled in, not the key symbol, so the pump has to go by the scancode.
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.state = SDL_PRESSED;
        SDL_PushEvent(&event);
    }
};

// The same quit event is dropped by the loading pump before the main loop runs, and ends the
// program once the loop is running.
TEST_F(PumpWithSdl, QuitEndsTheMainLoopOnlyWhileItRuns) {
    PushQuit();
    PumpLoadingEvents(); // a start-up load: events are discarded
    EXPECT_FALSE(App().quitRequested);

    App().mainLoopRunning = true;
    PushQuit();
    PumpEvents(false);
    EXPECT_TRUE(App().quitRequested);
}

// F12 is pushed last, so F1 and P have already been taken from the queue when it is reached. Their
// effects are missing because they were ignored, not because they are still waiting.
TEST_F(PumpWithSdl, DuringALoadOnlyF12IsActedOn) {
    App().mainLoopRunning = true;
    PushKey(SDL_SCANCODE_F1);
    PushKey(SDL_SCANCODE_P);
    PushKey(SDL_SCANCODE_F12);
    PumpLoadingEvents();
    EXPECT_TRUE(Engine::Render::Flags().screenshotRequest);
    EXPECT_FALSE(App().diagnosticsVisible);
    EXPECT_FALSE(App().debugPaused);
}

TEST_F(PumpWithSdl, HotKeysReachTheirServicesInAFrame) {
    App().mainLoopRunning = true;
    PushKey(SDL_SCANCODE_F1);
    PushKey(SDL_SCANCODE_F12);
    PumpEvents(false);
    EXPECT_TRUE(App().diagnosticsVisible);
    EXPECT_TRUE(Engine::Render::Flags().screenshotRequest);
}

TEST_F(PumpWithSdl, ACapturingMenuPageStillLetsF1Through) {
    auto page = std::make_unique<Engine::UI::Page>();
    // A widget that captures input takes ordinary keys away from the hot keys: P must not pause,
    // while F1 still works.
    Karnwick::Testing::AddProbe(page->Widgets(), "field")->captureMode = 1;
    Engine::Menu::Controller().page = std::move(page);
    App().mainLoopRunning = true;
    PushKey(SDL_SCANCODE_P);
    PushKey(SDL_SCANCODE_F1);
    PumpEvents(false);
    EXPECT_FALSE(App().debugPaused) << "P went to the menu only";
    EXPECT_TRUE(App().diagnosticsVisible);
    // The controller is program-wide, so the page is removed and not left for the next test.
    Engine::Menu::Controller().page.reset();
}

// What the platform reports as relative mouse motion in the next pump.
float reportedMotion[2] = {0.0f, 0.0f};

// Reading does not use the motion up: the same values are reported until the test changes them.
std::uint32_t ReportMotion(float& x, float& y) {
    x = reportedMotion[0];
    y = reportedMotion[1];
    return 0;
}

// The settings and the platform's relative mouse source as they were, back when the test ends.
struct RelativeMotionScope {
    RelativeMotionScope() : settings(Engine::Config::CurrentSettings()) {
        Engine::Platform::SetRelativeMouseSourceForTesting(&ReportMotion);
    }
    // Runs however the test ends, so neither the changed settings nor the test's mouse source can
    // outlive it.
    ~RelativeMotionScope() {
        Engine::Platform::SetRelativeMouseSourceForTesting(nullptr);
        Engine::Config::CurrentSettings() = settings;
    }
    // A copy would undo everything once more when it ended, possibly while the first scope was
    // still in use.
    RelativeMotionScope(const RelativeMotionScope&) = delete;
    RelativeMotionScope& operator=(const RelativeMotionScope&) = delete;

    const Engine::Config::Settings settings;
};

// Motion is kept as reported, while the pointer moves by a scaled amount. At sensitivity 0.5 the
// scale is 1.5: 4 moves x from 100 to 106, and -2 moves y from 100 to 97.
TEST_F(PumpWithSdl, ThePumpKeepsTheRelativeMouseMotionAndMovesThePointerByIt) {
    Karnwick::Testing::ResetInputForTest();
    const RelativeMotionScope scope;
    Engine::Config::CurrentSettings().video.width = 640;
    Engine::Config::CurrentSettings().video.height = 480;
    Engine::Config::CurrentSettings().input.mouseSensitivity = 0.5f;
    // Starts well inside the 640 by 480 picture, so the edges play no part in the result.
    Engine::Input::SetPointerPosition(100.0f, 100.0f);
    // A reference, so the checks after each pump see the current values.
    const Engine::Input::DeviceState& devices = Engine::Input::GlobalDeviceState();

    reportedMotion[0] = 4.0f;
    reportedMotion[1] = -2.0f;
    PumpEvents(false);
    EXPECT_EQ(devices.relativeMotion.x, 4.0f);
    EXPECT_EQ(devices.relativeMotion.y, -2.0f);
    EXPECT_EQ(devices.pointer.x, 106.0f);
    EXPECT_EQ(devices.pointer.y, 97.0f);

    // A pump without motion leaves none behind from the one before.
    reportedMotion[0] = reportedMotion[1] = 0.0f;
    // With no motion the stored values must drop to zero, and the pointer stays at 106 instead of
    // moving on by the old amount.
    PumpEvents(false);
    EXPECT_EQ(devices.relativeMotion.x, 0.0f);
    EXPECT_EQ(devices.relativeMotion.y, 0.0f);
    EXPECT_EQ(devices.pointer.x, 106.0f);

    Karnwick::Testing::ResetInputForTest();
}

} // namespace
