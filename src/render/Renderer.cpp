#include "render/Renderer.h"

namespace Engine::Render {
namespace {

bool rendererReady = false;
std::uint32_t activeBackend = BackendVulkan;

} // namespace

// Idle forms until the renderer is built: no backend starts, so nothing is ever drawn; start-up goes on
// without a renderer.
bool StartRenderer(std::uint32_t) { return true; }

bool IsRendererReady() { return rendererReady; }

void SetRendererReady(bool ready) { rendererReady = ready; }

std::uint32_t ActiveBackend() { return activeBackend; }

void SetActiveBackend(std::uint32_t backend) { activeBackend = backend; }

void RenderFrame() { ApplyRendererSwitch(); }

void ApplyRendererSwitch() {}

bool RenderVulkanFrame(const SceneFrame*, const UIFrameBuilder&, bool) { return false; }

void ClearWarmUpQueue() {}

void ResetSceneScratch() {}

void AdvanceUvAnimations(double, bool) {}

std::uint32_t RenderWidth() { return 0; }

std::uint32_t RenderHeight() { return 0; }

bool WindowTitleHasRendererSuffix() { return false; }

} // namespace Engine::Render
