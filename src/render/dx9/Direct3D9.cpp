#include "render/dx9/Direct3D9.h"

#include "render/dx9/RiftVortex.h"
#include "render/dx9/imgui/ImGuiRenderer.h"

#include <imgui.h>

namespace Engine::Render::DX9 {
namespace {

bool active = false;
IDirect3DDevice9* debugUiDevice = nullptr;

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

void ReleaseRiftPrograms() {
    RiftVortex::ReleaseCompile();
}

bool IsActive() {
    return active;
}

void SetActive(bool value) {
    active = value;
}

bool InitImGuiBackend(IDirect3DDevice9* device) {
    if (!device || !ImGui::GetCurrentContext())
        return false;
    if (IDirect3DDevice9* current = ImGuiRenderer::Device())
        return current == device;
    if (!ImGuiRenderer::Init(device))
        return false;
    debugUiDevice = device;
    return ImGuiRenderer::CreateDeviceObjects();
}

void ShutdownImGuiBackend() {
    if (!debugUiDevice)
        return;
    ImGuiRenderer::Shutdown();
    debugUiDevice = nullptr;
}

IDirect3DDevice9* DebugUiDevice() {
    return debugUiDevice;
}

} // namespace Engine::Render::DX9
