#include "app/Frame.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/DeferredReleaseRing.h"
#include "core/NavMap.h"
#include "core/Window.h"
#include "app/EventPump.h"
#include "app/GameTick.h"
#include "app/LoadingScreen.h"
#include "app/MapSequence.h"
#include "core/platform/Mouse.h"
#include "debug/DebugTools.h"
#include "input/Input.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "movies/Movies.h"
#include "multiplayer/Race.h"
#include "profiles/RaceRecords.h"
#include "render/Interpolation.h"
#include "render/Renderer.h"
#include "render/dx9/Direct3D9.h"
#include "ui/TextFrame.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingChoice.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace Engine::Core {
namespace {

// The race timer's test result of the previous frame.
bool raceCountedLastFrame = false;

void RunStreamingUpdate() {
    if (const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks())
        World::UpdateStreamingFromPlayer(*hooks);
    else
        World::UpdateStreamingFromPlayerUnchecked();
}

void AdvanceRaceTimer() {
    Profiles::ChariotRaceSession& race = Profiles::RaceSession();
    if (race.state != 1)
        return;
    const AppState& app = App();
    const Menu::ControllerState& menus = Menu::Controller();
    const bool held = app.debugPaused || menus.menuPause || menus.overlay || menus.page ||
                      menus.state != Menu::TransitionState::Idle || Menu::ScriptRequests().pending ||
                      app.loadingActive || World::Session().firstStepPending || app.worldReloadRequested ||
                      app.worldResetRequested || Movies::IsActive();
    const bool counts = IsAppActive() && !held;
    if (counts && raceCountedLastFrame) {
        const auto delta = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Clock::Data().frameDelta));
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - race.elapsedMicros;
        race.elapsedMicros =
            delta > room ? std::numeric_limits<std::uint64_t>::max() : race.elapsedMicros + delta;
    }
    raceCountedLastFrame = counts;
}

// A frame that presented nothing (no renderer, or nothing to draw) waits here for the next step to fall
// due, so the loop keeps its 60 Hz without spinning; a presented frame is paced by its presentation.
void WaitForNextStep() {
    const std::int64_t wait = std::min<std::int64_t>(Clock::NextStepDue() - Clock::NowMicros(), 16667);
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

void Draw() {
    const AppState& app = App();
    bool drawn = false;
    if (app.loadingActive) {
        LoadingScreen::Pump();
    } else if (app.worldDrawn && !app.worldReloadRequested && Render::IsRendererReady() &&
               !Movies::IsActive()) {
        CallTrace::Note("render frame");
        Render::RenderFrame();
        drawn = true;
    }
    if (!drawn)
        WaitForNextStep();
}

// Numbers the free camera's borrows, so that a frame gives back only the view it borrowed itself.
std::uint64_t lastBorrowKey = 0;

// The free camera takes over the rendered world's view for this frame's draw: only while it is on,
// nothing is borrowed yet and a world is rendered. It adopts the rendered world (starting exactly where
// the world's camera is) whenever that is not the world it drives, then takes its step. The world's view
// matrix and camera object are saved, the view becomes the free camera's matrix and the camera object the
// free camera's own record holding the same matrix. Returns the borrow's key, 0 when nothing was borrowed.
std::uint64_t BorrowViewForFreeCamera() {
    Debug::FreeCameraState& camera = Debug::FreeCamera();
    vur::ziz::WorldContainer* world = World::RenderedWorld();
    if (!camera.enabled || camera.takenWorld || !world)
        return 0;
    if (world != camera.viewWorld)
        Debug::AdoptWorldView(*world);
    Debug::UpdateFreeCamera();
    camera.takenWorld = world;
    camera.savedViewMatrix = world->view.viewMatrix;
    camera.savedCamera = world->view.cameraObject;
    camera.borrowKey = ++lastBorrowKey;
    world->view.viewMatrix = camera.cameraMatrix;
    vur::ziz::GameObject& proxy = Debug::ProxyCamera();
    std::memcpy(proxy.worldTransform.matrix.m, camera.cameraMatrix.m, sizeof camera.cameraMatrix.m);
    // Taken as it is: the rows are used whole, never tidied to the identity.
    proxy.worldTransform.flags = {1, 1, 0};
    camera.proxyWorld = world;
    world->view.cameraObject = &proxy;
    return camera.borrowKey;
}

// Gives the borrowed view back when the frame ends, also when the draw throws.
struct BorrowedView {
    std::uint64_t key;
    ~BorrowedView() {
        if (key != 0)
            Debug::EndCameraBorrow(key);
    }
};

void DebugPausedFrame() {
    Input::ResetInputState();
    Clock::SetStepMode(StepStopped);
    Debug::FreeCameraState& camera = Debug::FreeCamera();
    if (camera.holdsMouse) {
        camera.holdsMouse = false;
        if (Platform::MainWindow())
            Platform::SetRelativeMouseMode(Platform::MainWindow(), false);
    }
    const BorrowedView borrowed{BorrowViewForFreeCamera()};
    Draw();
}

bool StepsInterrupted() {
    return App().worldResetRequested || App().worldReloadRequested;
}

void DiscontinueWorld() {
    Clock::Resync();
    App().worldDrawn = false;
}

} // namespace

void Frame() {
    AppState& app = App();
    bool movieFrame = Movies::IsActive() && !app.loadingActive;

    PumpEvents(app.loadingActive);
    if (Clock::BeginFrame(Clock::NowMicros(), app.timeScale))
        Input::ResetInputState();

    AdvanceRaceTimer();
    if (const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks(); hooks && hooks->perFrame)
        hooks->perFrame();

    if (!IsAppActive()) {
        Input::ResetInputState();
        Clock::SetStepMode(StepStopped);
        SDL_Delay(10);
        return;
    }

    if (app.worldResetRequested) {
        World::ResetWorldSession();
        DiscontinueWorld();
    }
    app.worldResetRequested = false;

    if (app.debugPaused) {
        DebugPausedFrame();
        EndFrame();
        return;
    }

    if (NavMap::IsRunning()) {
        NavMap::Update();
        if (Input::WasActionPressed(8) || Input::WasActionPressed(1))
            NavMap::End();
    }
    Menu::ControllerState& menus = Menu::Controller();
    if (!NavMap::IsRunning() && menus.reopenAfterMap) {
        menus.reopenAfterMap = false;
        Input::SuppressHeldInputs();
        Menu::OpenInGameMenu();
    }

    Clock::State& clock = Clock::Data();
    if (Movies::IsActive() && !app.loadingActive) {
        Movies::Update(static_cast<double>(clock.frameDelta) * 0.000001);
        if (Movies::IsActive() && Audio::Session::HasScheduler())
            Audio::Session::Update();
        movieFrame = true;
    } else if (!movieFrame) {
        Menu::Tick(clock.scaledFrameDelta);
    }

    bool streamingAfterDraw = false;
    if (!app.quitRequested && !app.worldReloadRequested) {
        int steps = 0;
        for (;;) {
            if (Clock::SetStepMode(SelectStepMode(movieFrame)))
                Input::ResetInputState();
            const bool fine = Render::IsRendererReady() &&
                              Render::ActiveBackend() == Render::BackendDirect3D9 &&
                              (Render::DX9::RendererFlags() & Render::DX9::FineStepsFlag) != 0;
            if (!Clock::TryStep(app.timeScale, fine))
                break;
            ++steps;
            Render::Interpolation::BeginStep(steps > 1);
            if (GameTick(movieFrame)) {
                const std::uint64_t wall = Clock::Ticks();
                const bool budgetLeft =
                    wall < clock.firstStepWallTime || wall - clock.firstStepWallTime < Clock::StepBudgetNanos;
                if (!app.clockResync && clock.stepMode != StepStopped && clock.now >= Clock::NextStepDue() &&
                    budgetLeft) {
                    RunStreamingUpdate();
                    streamingAfterDraw = false;
                } else {
                    streamingAfterDraw = true;
                }
            }
            Render::Interpolation::EndStep();
            if (StepsInterrupted()) {
                DiscontinueWorld();
                break;
            }
            if (app.clockResync) {
                app.worldDrawn = false;
                break;
            }
            if (app.quitRequested)
                break;
        }
    }

    clock.gameFrameDelta = clock.stepMode == StepStopped ? 0.0f : clock.scaledFrameDelta;
    if (app.clockResync || clock.justResumed || StepsInterrupted())
        app.worldDrawn = false;
    Draw();

    if (streamingAfterDraw) {
        const float frameDelta = clock.gameFrameDelta;
        clock.gameFrameDelta = clock.thisStepSeconds;
        RunStreamingUpdate();
        clock.gameFrameDelta = frameDelta;
        if (StepsInterrupted())
            DiscontinueWorld();
        else if (app.clockResync || clock.justResumed)
            app.worldDrawn = false;
    }
    EndFrame();
}

void EndFrame() {
    UI::EndTextFrame();
    Audio::Session::RebindBanks();
    if (DeferredReleaseRing* ring = CurrentDeferredReleaseRing())
        ring->Drain();
    World::Streaming::CompactWorldListsPeriodically();
}

} // namespace Engine::Core
