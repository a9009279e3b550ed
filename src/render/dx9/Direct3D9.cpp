#include "render/dx9/Direct3D9.h"

#include "render/dx9/RiftVortex.h"

namespace Engine::Render::DX9 {
namespace {

bool active = false;

} // namespace

// Idle forms until the Direct3D 9 backend is built: there is no device, so nothing is presented.
std::uint32_t RendererFlags() {
    return 0;
}

bool RenderUIOnlyFrame(const UIFrameBuilder&) {
    return false;
}

void RequestScreenshot() {}

void DestroyRenderer() {}

void ShutdownImGuiBackend() {}

void ReleaseRiftPrograms() {
    RiftVortex::ReleaseCompile();
}

bool IsActive() {
    return active;
}

void SetActive(bool value) {
    active = value;
}

} // namespace Engine::Render::DX9
