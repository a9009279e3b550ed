/*
 * Drains the platform's event queue and decides who sees each event. Input and the debug tools get
 * it first, then quit and focus are handled, and after that a movie skip, a menu that captures
 * keys, the hot keys and the menu queue are tried in that order. When the queue is empty, mouse
 * motion is applied and the actions are updated, so they reflect the whole batch. Long loads use
 * the same route but let only a few events act.
 */
#include "app/EventPump.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Window.h"
#include "core/WindowFocus.h"
#include "core/config/Settings.h"
#include "core/platform/Mouse.h"
#include "debug/DebugTools.h"
#include "input/Input.h"
#include "menus/Menus.h"
#include "movies/MovieCaptions.h"
#include "movies/Movies.h"
#include "render/Renderer.h"
#include "ui/ScreenText.h"
#include "ui/widgets/Page.h"
#include "world/rewind/Rewind.h"

#include <SDL.h>

namespace Engine::Core {
namespace {

using Platform::Event;
using Platform::EventKind;

bool IsKey(const Event& event) {
    return event.kind == EventKind::KeyDown || event.kind == EventKind::KeyUp;
}

// Repeats are left out, so holding a key down acts once.
bool IsKeyPress(const Event& event, int scancode) {
    return event.kind == EventKind::KeyDown && !event.repeat && event.scancode == scancode;
}

void ToggleDebugPause() {
    AppState& app = App();
    World::Rewind::Clock* recorder = World::Rewind::Current();
    if (!app.debugPaused) {
        app.debugPaused = true;
        Debug::SetFreeCameraEnabled(true);
        Clock::FreezeGameTime();
        if (Audio::Session::HasScheduler())
            Audio::Session::SuspendSounds(1);
        Audio::Session::Update();
        // Remembers whether this pause suspended the recorder, so that unpausing does not resume
        // one that was not running in state 1 beforehand.
        app.rewindSuspendedByPause = recorder && recorder->state == 1;
        if (app.rewindSuspendedByPause)
            World::Rewind::Suspend();
        return;
    }
    Debug::SetFreeCameraEnabled(false);
    app.debugPaused = false;
    // Unfreezes only while a freeze is still counted, so the depth is not taken below zero here.
    if (Clock::Data().freezeDepth > 0)
        Clock::UnfreezeGameTime();
    if (Audio::Session::HasScheduler()) {
        Audio::Session::Update();
        Audio::Session::ResumeSounds(1, std::nullopt, 0.0f);
        Audio::Session::RefreshMusic();
    }
    // The recorder must also still be in state 6; if its state changed during the pause, it is
    // left alone.
    if (app.rewindSuspendedByPause && recorder && recorder->state == 6)
        World::Rewind::ResumeClock();
    app.rewindSuspendedByPause = false;
}

// A skip press while a movie plays; true when the event is used up.
bool SkipMovie() {
    Movies::MovieRequest& request = Movies::Request();
    if (Movies::IsIntroMovie(Movies::CurrentName())) {
        // A movie still pending only has its request cancelled. Otherwise the captions are cleared
        // and the movie is stopped, followed by an update with no elapsed time.
        if (request.pending) {
            request.pending = false;
            request.active = false;
        } else {
            Text::ScreenText::Clear();
            Text::ScreenText::SetOpacity(1.0f);
            Movies::Captions().captionState = 0;
            request.screenNodeAfter = false;
            Movies::StopMovie();
            Movies::Update(0.0);
        }
        return true;
    }
    // For other movies the press does not stop anything here; it is merely used up when the movie
    // is skipped by holding.
    return Movies::UsesHoldToSkip();
}

// An overlay takes precedence over the page, and nothing is captured during a menu transition.
// Captured keys bypass the hot keys, so P reaches the page instead of toggling the pause, while
// F1, F2 and F12 keep working.
bool CapturedByMenu(const Event& event) {
    const Menu::ControllerState& menus = Menu::Controller();
    UI::Page* page = menus.overlay ? menus.overlay.get() : menus.page.get();
    if (menus.state != Menu::TransitionState::Idle || !page || page->CaptureMode() == 0)
        return false;
    if (event.kind == EventKind::TextInput)
        return true;
    return IsKey(event) && event.scancode != ScancodeF1 && event.scancode != ScancodeF2 &&
           event.scancode != ScancodeF12;
}

void RouteEvent(const Event& event, const SDL_Event& raw, bool loading) {
    AppState& app = App();
    Input::HandleEvent(event);
    Debug::ProcessEvent(raw);
    switch (event.kind) {
    case EventKind::Quit:
    case EventKind::WindowCloseRequested:
        if (app.mainLoopRunning)
            app.quitRequested = true;
        break;
    case EventKind::WindowFocusGained:
        SetAppActive(true);
        break;
    case EventKind::WindowFocusLost:
        // Queued here because the activity check below returns before the normal queueing once the
        // application is inactive.
        SetAppActive(false);
        if (!loading)
            Menu::QueueInputEvent(event);
        break;
    default:
        break;
    }
    if (!IsAppActive())
        return;

    if (loading) {
        if (IsKeyPress(event, ScancodeF12) && !Menu::IsMultiplayerMenuContext())
            Render::Flags().screenshotRequest = true;
        return;
    }
    if (!app.deactivated && Movies::IsActive() && Input::IsCancelPress(event) && SkipMovie())
        return;
    if (CapturedByMenu(event)) {
        Menu::QueueInputEvent(event);
        return;
    }
    // There is no return after the teleport, so the same key press still goes on to the hot keys
    // and menus.
    if (Debug::IsDebugUiInitialized() && IsKeyPress(event, ScancodeT) && Platform::MainWindowHasInputFocus() &&
        !Debug::WantsTextInput())
        Debug::TeleportPlayerToCamera();
    if (event.kind == EventKind::MouseButtonUp)
        Movies::Request().releaseSkip = true;
    if (!HandleHotkey(event))
        Menu::QueueInputEvent(event);
}

} // namespace

void PumpEvents(bool loading) {
    Input::BeginPump(Clock::NowMicros());
    Event event;
    SDL_Event raw;
    while (Platform::PollEvent(event, &raw))
        RouteEvent(event, raw, loading);

    if (Platform::MainWindow())
        Platform::SetCursorVisible(Platform::CursorVisible());
    float motionX = 0.0f;
    float motionY = 0.0f;
    const std::uint32_t buttons = Platform::GetRelativeMouseState(motionX, motionY);
    Debug::SetFreeCameraMouse(motionX, motionY, buttons);
    Input::ApplyRelativeMotion(motionX, motionY, Config::CurrentSettings().input.mouseSensitivity);
    Input::UpdateActions(Clock::NowMicros(), 0.0f, 0.0f);
    // Must follow UpdateActions: it discards what the pump just gathered, so input made during a
    // load or in the background triggers nothing later.
    if (loading || !IsAppActive())
        Input::ResetInputState();
}

void PumpLoadingEvents() {
    AppState& app = App();
    if (!app.mainLoopRunning) {
        // Loads during start-up: nothing may act on events yet, not even quit.
        Event event;
        while (Platform::PollEvent(event)) {
        }
        if (Platform::MainWindow())
            Platform::SetCursorVisible(Platform::CursorVisible());
        return;
    }
    // While the application is inactive the load waits here, pumping about every 10 ms, until
    // focus returns or quit is requested. When active, it pumps once and leaves.
    while (app.mainLoopRunning) {
        PumpEvents(true);
        if (IsAppActive() || app.quitRequested)
            break;
        SDL_Delay(10);
    }
}

bool HandleHotkey(const Event& event) {
    if (!IsKey(event))
        return false;
    AppState& app = App();
    const bool down = event.kind == EventKind::KeyDown;
    // Handled before the repeat test, so repeats and releases of F2 are swallowed too. Repeats of
    // the other hot keys return false and reach the menus.
    if (event.scancode == ScancodeF2) {
        if (down && !event.repeat && Render::IsRendererReady())
            Render::RequestOtherRenderer();
        return true;
    }
    if (event.repeat)
        return false;
    // A playing movie blocks the action of F1 and P, but the key still counts as consumed. F12 is
    // not blocked.
    const bool blocked = Movies::IsActive();
    switch (event.scancode) {
    case ScancodeF1:
        if (down && !blocked)
            app.diagnosticsVisible = !app.diagnosticsVisible;
        return true;
    case ScancodeP:
        if (down && !blocked && !Menu::IsMultiplayerMenuContext())
            ToggleDebugPause();
        return true;
    case ScancodeF12:
        if (down && !Menu::IsMultiplayerMenuContext())
            Render::Flags().screenshotRequest = true;
        return true;
    default:
        return false;
    }
}

} // namespace Engine::Core
