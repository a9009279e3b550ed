/*
 * Starts the renderer, draws its frames and moves between the Vulkan and Direct3D 9 backends,
 * which it reaches through the function table of Backends(). StartRenderer must succeed first,
 * since the frame functions return at once while rendererReady is false. A requested switch waits
 * in Selection() until the next frame begins, where ApplyRendererSwitch carries it out. A Vulkan
 * frame that fails activates Direct3D 9, and the same frame is then drawn there; if that
 * activation fails too, an exception goes to the caller.
 */
#include "render/Renderer.h"

#include "core/AppState.h"
#include "core/DeferredReleaseRing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/Window.h"
#include "core/config/VideoSettings.h"
#include "debug/DebugTools.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"
#include "menus/MenuDraw.h"
#include "render/FrontEndBackends.h"
#include "render/MaterialAnimation.h"
#include "render/SceneFrame.h"
#include "render/SceneBuild.h"
#include "render/SceneGeometryCache.h"
#include "render/Screenshot.h"
#include "render/WarmUpQueue.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/SortKeys.h"
#include "render/scene/WorldLights.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ui/MovieImageDraw.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/Presentation.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/view/ProjectionSession.h"
#include "world/view/ViewProjection.h"
#include "world/view/WorldView.h"
#include "world/containers/WorldSession.h"

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Engine::Render {
namespace {

std::string baseTitle;
std::vector<std::string>* startJournal = nullptr;

// Does nothing without a journal. A step is noted before its work starts, so after a failed start
// the last entry names the step that was reached.
void Journal(const char* step) {
    if (startJournal)
        startJournal->emplace_back(step);
}

// The two frame-accumulating blur effects start again from the first frame of the next backend.
void ResetBlurHistories() {
    if (vur::render::PcRenderContext* context = vur::render::ActiveRenderContext())
        context->screenEffectBytes.historyReset[0] = context->screenEffectBytes.historyReset[1] = 1;
}

// The debug UI's ImGui context and SDL2 platform backend for the main window. A backend that does not
// start fails the renderer start.
bool StartDebugUiPlatform() {
    return Debug::StartDebugUi(Platform::MainWindow());
}

[[noreturn]] void Direct3D9Failed() {
    throw std::runtime_error("Failed to activate Direct3D 9 renderer");
}

// The Direct3D 9 part of a frame: the capture armed for F12, the warm-up's millisecond, the frame.
void DrawDirect3D9Frame() {
    const FrontEndBackends& backends = Backends();
    FrontEndFlags& flags = Flags();
    // The capture has to be armed before the frame it should record; the request is dropped once
    // that frame has been drawn.
    if (flags.screenshotRequest)
        backends.dx9RequestScreenshot();
    backends.dx9WarmUp(1'000'000);
    backends.dx9RenderFrame();
    flags.screenshotRequest = false;
}

} // namespace

// RenderFrame overwrites this state with the simulation's at the start of a frame, so random
// numbers drawn from it do not advance the simulation's own sequence.
std::uint32_t& RenderRandomState() {
    static std::uint32_t state = 1;
    return state;
}

void SetRendererStartJournal(std::vector<std::string>* journal) {
    startJournal = journal;
}

bool StartRenderer(std::uint32_t configuredBackend) {
    FrontEndFlags& flags = Flags();
    RendererSelection& selection = Selection();
    Journal("clear ready");
    // Cleared first, so that the early returns below leave the renderer marked as not ready.
    flags.rendererReady = false;
    // Has to be read while the title carries no suffix; otherwise the suffix would become part of
    // the base title and a second one would be added behind it.
    if (SDL_Window* window = Platform::MainWindow())
        baseTitle = SDL_GetWindowTitle(window);
    Journal("release scene scratch");
    ResetSceneScratch();
    Journal("select backend");
    // A configured value above BackendDirect3D9 selects Vulkan.
    selection.active = configuredBackend <= BackendDirect3D9 ? configuredBackend : BackendVulkan;
    selection.switchPending = false;
    flags.screenshotRequest = false;
    Journal("seed random states");
    Core::SimulationRandomState() = 1;
    RenderRandomState() = 1;
    Journal("gamma ramp");
    const Config::VideoSettings video = Config::CurrentVideoSettings();
    // The settings are percentages: 100 becomes 1.0.
    SetGammaRamp(static_cast<float>(video.gamma) / 100.0f, static_cast<float>(video.contrast) / 100.0f,
                 static_cast<float>(video.brightness) / 100.0f);
    Journal("reset render state");
    // The screen effects start from their defaults with no effect locked and no heat source queued, and
    // the camera counts as outside every post-FX volume.
    FX::ScreenEffects::InitDefaults();
    FX::ScreenEffects::ResetHeatShimmerTiming();
    FX::ScreenEffects::PostFxLockTable().fill(0);
    World::Components::ResetZoneState();
    ResetSortedDraws();
    SortedDraws().enabled = true;
    Journal("view projection");
    MaterialRegistry::Reserve();
    // The viewport is the configured size, or the window's own where none is configured.
    int width = video.width;
    int height = video.height;
    // One unusable dimension is enough to ask the window for both, so 1920 x 0 does not keep its
    // 1920. The window's answer is checked again below, and a start without a usable size fails.
    if (width <= 0 || height <= 0)
        Platform::MainWindowPixelSize(width, height);
    if (width <= 0 || height <= 0 ||
        !World::InitViewProjection(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
        return false;
    // The world view's CPU projection session for that viewport.
    static World::ProjectionSession session;
    session = {};
    session.enabled = true;
    World::CurrentProjectionSession() = &session;
    Journal("debug UI");
    if (!StartDebugUiPlatform())
        return false;
    Journal("activate backend");
    if (selection.active == BackendVulkan) {
        // Direct3D 9 is tried only when Vulkan did not start. The path below has no such second
        // choice: a start configured for Direct3D 9 fails with it.
        flags.rendererReady = ActivateVulkan() || ActivateDirect3D9();
        return flags.rendererReady;
    }
    flags.direct3D9Up = flags.rendererReady = Backends().dx9Activate();
    if (flags.rendererReady) {
        DX9::SetActive(true);
        UpdateWindowTitleSuffix();
    }
    return flags.rendererReady;
}

// Turns its failures, thrown or returned, into false and leaves it to the caller to activate
// Direct3D 9. The selection changes only after Vulkan has initialised.
bool ActivateVulkan() {
    try {
        FrontEndFlags& flags = Flags();
        const FrontEndBackends& backends = Backends();
        // A running Direct3D 9 gives up the display before Vulkan takes the window. direct3D9Up is
        // not cleared here, and by it ActivateDirect3D9 later chooses to restore instead of
        // activating anew.
        if (flags.direct3D9Up && !backends.dx9ReleaseForVulkan())
            throw std::runtime_error("Direct3D 9 display release failed");
        if (!backends.vulkanInitialize(Platform::MainWindow()))
            throw std::runtime_error("Vulkan initialization failed");
        Selection().active = BackendVulkan;
        DX9::SetActive(false);
        UpdateWindowTitleSuffix();
        Log::Write(Log::Info, "renderer: selected Vulkan 1.3");
        return true;
    } catch (const std::exception& error) {
        Log::ErrorFormatted("renderer: switch failed: %s; returning to Direct3D 9", error.what());
        return false;
    }
}

// Serves both a wanted switch and the way back from a failed Vulkan start or frame, so
// vulkanShutdown can also run after an initialisation that did not complete. Vulkan is shut down
// before Direct3D 9 takes over.
bool ActivateDirect3D9() {
    FrontEndFlags& flags = Flags();
    const FrontEndBackends& backends = Backends();
    ResetSceneScratch();
    ResetBlurHistories();
    backends.vulkanShutdown();
    // Set before the outcome is known, so the selection names Direct3D 9 even when false is
    // returned.
    Selection().active = BackendDirect3D9;
    bool result;
    if (!flags.direct3D9Up)
        result = flags.direct3D9Up = backends.dx9Activate();
    else
        result = backends.dx9Restore();
    DX9::SetActive(result);
    if (result)
        UpdateWindowTitleSuffix();
    return result;
}

bool IsRendererReady() {
    return Flags().rendererReady;
}

void SetRendererReady(bool ready) {
    Flags().rendererReady = ready;
}

std::uint32_t ActiveBackend() {
    return Selection().active;
}

// Changes the record only and starts or stops no backend; a real switch goes through
// ApplyRendererSwitch.
void SetActiveBackend(std::uint32_t backend) {
    Selection().active = backend;
}

void SetRendererStateForTesting(bool ready, std::uint32_t backend) {
    Flags().rendererReady = ready;
    Selection().active = backend;
}

// Kind 2 is a new display mode and needs a positive width and height; kinds 0 and 1 ignore both.
// False means that the change was not accepted, as it is while the renderer is not ready.
bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height) {
    if (!IsRendererReady())
        return false;
    const std::uint32_t active = ActiveBackend();
    if (active == BackendDirect3D9) {
        // The window follows the new display mode and size before the device checks its display.
        if (kind == 2 && !(width > 0 && height > 0 && Platform::ApplyDisplayMode(width, height)))
            return false;
        return Backends().dx9ApplyVideoSettingChange(static_cast<std::uint32_t>(kind));
    }
    if (active != BackendVulkan)
        return false;
    // With Vulkan these two kinds need no work here and count as done.
    if (kind == 0 || kind == 1)
        return true;
    if (kind != 2 || !Vulkan::Context().device || width <= 0 || height <= 0 ||
        !Platform::ApplyDisplayMode(width, height))
        return false;
    // The projection takes the new size at once, while the swapchain is only marked for a later
    // rebuild.
    if (World::ViewProjection* projection = World::InitialisedViewProjection()) {
        projection->width = static_cast<std::uint32_t>(width);
        projection->height = static_cast<std::uint32_t>(height);
        projection->Refresh();
    }
    Vulkan::SwapchainRebuild().needsRebuild = true;
    return true;
}

void ApplyRendererSwitch() {
    RendererSelection& selection = Selection();
    // Cleared before the attempt, so a switch that fails is not tried again on the next frame.
    selection.switchPending = false;
    if (selection.requested == selection.active)
        return;
    ResetSceneScratch();
    ResetBlurHistories();
    // When Vulkan was requested but does not start, control falls through to Direct3D 9, which
    // also brings back a Direct3D 9 display released for the attempt.
    if (selection.requested == BackendVulkan && ActivateVulkan())
        return;
    if (!ActivateDirect3D9())
        Direct3D9Failed();
    Log::Write(Log::Info, "renderer: selected Direct3D 9");
}

void RenderFrame() {
    if (!IsRendererReady())
        return;
    // Comes before the frame's other work because the light gathering and the drawing below depend
    // on the active backend.
    if (Selection().switchPending)
        ApplyRendererSwitch();
    World::BindWorldTextures();
    UpdateCurrentWorldFog(Core::CurrentGame());
    GatherCurrentWorldLights(ActiveBackend() == BackendVulkan);
    RenderRandomState() = Core::SimulationRandomState();
    // Counts frames drawn here; RenderUIOnlyFrame does not advance it.
    if (Core::DeferredReleaseRing* ring = Core::CurrentDeferredReleaseRing())
        ++ring->frameCounter;
    const std::uint32_t active = ActiveBackend();
    if (active == BackendVulkan) {
        const UICallback menus = [](UIFrame& frame) { Menu::Draw(frame); };
        // On false, RenderVulkanFrame has already activated Direct3D 9, so control goes on to draw
        // this frame there instead of losing it.
        if (RenderVulkanFrame(nullptr, menus, true))
            return;
    } else if (active != BackendDirect3D9) {
        return;
    }
    DrawDirect3D9Frame();
}

// Draws the UI, and a movie picture if given, without touching the world's textures, fog, lights
// or the random state. An empty ui callback is allowed on the Direct3D 9 path.
void RenderUIOnlyFrame(const UICallback& ui, const Movies::MovieFrame* movie) {
    if (!IsRendererReady())
        return;
    if (Selection().switchPending)
        ApplyRendererSwitch();
    const std::uint32_t active = ActiveBackend();
    if (active == BackendVulkan && RenderVulkanFrame(movie, ui, false))
        return;
    // Asks again instead of using the value from above, since a failed Vulkan frame has changed
    // the backend to Direct3D 9 meanwhile.
    if (ActiveBackend() != BackendDirect3D9)
        return;
    const FrontEndBackends& backends = Backends();
    FrontEndFlags& flags = Flags();
    if (flags.screenshotRequest)
        backends.dx9RequestScreenshot();
    // Direct3D 9 draws the movie picture itself before the UI.
    bool drawn = false;
    // Notes whether the backend really called for the UI. A screenshot request is cleared only if
    // it did and the frame succeeded; otherwise the request stays for a later frame.
    const UICallback frame = [&drawn, &ui](UIFrame& target) {
        drawn = true;
        if (ui)
            ui(target);
    };
    if (backends.dx9RenderUIOnlyFrame(frame) && drawn)
        flags.screenshotRequest = false;
}

// True means that Vulkan drew the frame. False means that Direct3D 9 is now active and the caller
// should draw with it. Without withScene the scene callback stays empty.
bool RenderVulkanFrame(const Movies::MovieFrame* movie, const UICallback& ui, bool withScene) {
    try {
        SceneCallback scene;
        if (withScene)
            scene = [](SceneFrame& frame) { FillSceneFrame(frame); };
        const bool vsync = Config::CurrentVideoSettings().vsyncEnabled;
        const FrontEndBackends& backends = Backends();
        // Recovery runs before the frame, with the vsync setting read anew for this call.
        backends.vulkanRecover(vsync);
        if (backends.vulkanFrame(vsync, movie, ui, scene))
            return true;
        Log::Error("renderer: Vulkan frame failed; returning to Direct3D 9");
    } catch (const std::exception& error) {
        Log::ErrorFormatted("renderer: Vulkan failed: %s; returning to Direct3D 9", error.what());
    }
    // Reached by a false result as well as by an exception. It stands outside the try block, so
    // the exception of Direct3D9Failed reaches the caller.
    if (!ActivateDirect3D9())
        Direct3D9Failed();
    return false;
}

void FillSceneFrame(SceneFrame& frame) {
    if (vur::ziz::WorldContainer* world = World::RenderedWorld()) {
        BuildSceneFrame(world, frame);
        return;
    }
    // The frame of no world.
    frame.ResetForBuild();
    ResetSortedDraws();
    SceneGeometries().Clear();
    ResetSceneScratch();
}

void RetireMovieFrames() {
    Vulkan::DeviceContext& context = Vulkan::Context();
    if (context.device) {
        // The GPU may still be reading the movie images, and Vulkan does not allow them to be
        // destroyed while in use, hence the wait for an idle device.
        Vulkan::CheckResult(context.deviceTable.vkDeviceWaitIdle(context.device), "retire movie frames");
        Vulkan::ReleaseMovieFrames(context);
    }
    DX9::ReleaseMovieTexture();
}

void UpdateWindowTitleSuffix() {
    SDL_Window* window = Platform::MainWindow();
    if (!window)
        return;
    // Built from the base title, so repeated switches replace the suffix instead of adding
    // another.
    const std::string title = baseTitle + (ActiveBackend() == BackendVulkan ? " [Vulkan]" : " [DX9]");
    SDL_SetWindowTitle(window, title.c_str());
    Flags().titleSuffixApplied = true;
}

// Changes the title only if a suffix was applied; the flag is cleared even when the window is
// already gone.
void RestoreWindowTitle() {
    FrontEndFlags& flags = Flags();
    if (flags.titleSuffixApplied && Platform::MainWindow())
        SDL_SetWindowTitle(Platform::MainWindow(), baseTitle.c_str());
    flags.titleSuffixApplied = false;
}

bool WindowTitleHasRendererSuffix() {
    return Flags().titleSuffixApplied;
}

// Gives the width of the Vulkan presentation while Vulkan is active and has a device, otherwise
// that of the Direct3D 9 context, or 0 without one. Callers that divide by it must expect the 0.
std::uint32_t RenderWidth() {
    if (ActiveBackend() == BackendVulkan && Vulkan::Context().device)
        return Vulkan::CurrentPresentation().extent.width;
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    return context ? context->width : 0;
}

// Chooses its source by the same test as RenderWidth, so the two match as long as the backend does
// not change between the calls.
std::uint32_t RenderHeight() {
    if (ActiveBackend() == BackendVulkan && Vulkan::Context().device)
        return Vulkan::CurrentPresentation().extent.height;
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    return context ? context->height : 0;
}

} // namespace Engine::Render
