// The render front end's stand-in until it is built: with no Vulkan backend yet it always brings
// Direct3D 9 up (a failure ends start-up), and each frame is Direct3D 9's UI-only frame of the menus.
#include "render/Renderer.h"

#include "core/Window.h"
#include "core/config/VideoSettings.h"
#include "debug/DebugTools.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"
#include "menus/MenuDraw.h"
#include "render/MaterialAnimation.h"
#include "render/WarmUpQueue.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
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
    // The view projection of the frame's size, which Direct3D 9 needs made before it comes up.
    const Config::VideoSettings video = Config::CurrentVideoSettings();
    const std::uint32_t frameWidth = video.width > 0 ? static_cast<std::uint32_t>(video.width) : 0;
    const std::uint32_t frameHeight = video.height > 0 ? static_cast<std::uint32_t>(video.height) : 0;
    World::InitViewProjection(frameWidth, frameHeight);
    Debug::CreateDebugUiContext();
    if (!DX9::Activate())
        return false;
    DX9::SetActive(true);
    backend = BackendDirect3D9;
    ready = true;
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
    if (!ready)
        return false;
    if (kind == 2 && !(width > 0 && height > 0 && Platform::ApplyDisplayMode(width, height)))
        return false;
    if (backend == BackendDirect3D9)
        return DX9::ApplyVideoSettingChange(static_cast<std::uint32_t>(kind));
    return true;
}

void RenderFrame() {
    ApplyRendererSwitch();
    if (ready && backend == BackendDirect3D9)
        DX9::RenderUIOnlyFrame([](UIFrame& frame) { Menu::Draw(frame); });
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
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    return context ? context->width : 0;
}

std::uint32_t RenderHeight() {
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    return context ? context->height : 0;
}

bool WindowTitleHasRendererSuffix() {
    return false;
}

} // namespace Engine::Render
