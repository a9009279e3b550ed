// Idle forms of the render front end until the renderer is built: no backend ever runs, so nothing is
// drawn and start-up goes on without one (the material registry still gets its room); the display
// change goes straight to the window.
#include "render/Renderer.h"

#include "core/Window.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"
#include "render/MaterialAnimation.h"
#include "render/WarmUpQueue.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/view/ProjectionSession.h"
#include "world/view/ViewProjection.h"

namespace Engine::Render {
namespace {

bool ready = false;
std::uint32_t backend = BackendVulkan;

} // namespace

bool StartRenderer(std::uint32_t) {
    MaterialRegistry::Reserve();
    // The screen effects start from their defaults with no effect locked and no heat source queued, and
    // the camera counts as outside every post-FX volume.
    FX::ScreenEffects::InitDefaults();
    FX::ScreenEffects::ResetHeatShimmerTiming();
    FX::ScreenEffects::PostFxLockTable().fill(0);
    World::Components::ResetZoneState();
    // The world view's CPU projection session, made for the window's size as a running renderer does.
    static World::ProjectionSession session;
    int width = 0, height = 0;
    Platform::MainWindowPixelSize(width, height);
    if (width > 0 && height > 0) {
        session = {};
        session.enabled = true;
        World::CurrentProjectionSession() = &session;
    }
    // Without a backend's viewport the projection stays unmade and worlds get none.
    World::InitViewProjection(RenderWidth(), RenderHeight());
    return true;
}

bool IsRendererReady() {
    return ready;
}

void SetRendererReady(bool isReady) {
    ready = isReady;
}

std::uint32_t ActiveBackend() {
    return backend;
}

void SetActiveBackend(std::uint32_t kind) {
    backend = kind;
}

void SetRendererStateForTesting(bool isReady, std::uint32_t kind) {
    ready = isReady;
    backend = kind;
}

void SetGammaRamp(float, float, float) {}

bool ApplyVideoSettingChange(int kind, std::int32_t width, std::int32_t height) {
    if (!ready || backend != BackendVulkan)
        return false;
    if (kind != 2)
        return true;
    return width > 0 && height > 0 && Platform::ApplyDisplayMode(width, height);
}

void RenderFrame() {
    ApplyRendererSwitch();
}

void ApplyRendererSwitch() {}

bool RenderVulkanFrame(const SceneFrame*, const UIFrameBuilder&, bool) {
    return false;
}

void ClearWarmUpQueue() {
    WarmUpQueue().clear();
}

void ResetSceneScratch() {}

std::uint32_t RenderWidth() {
    return 0;
}

std::uint32_t RenderHeight() {
    return 0;
}

bool WindowTitleHasRendererSuffix() {
    return false;
}

} // namespace Engine::Render
