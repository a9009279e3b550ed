/*
 * Keeps the backend's process-wide switches and the debug UI device, and forwards teardown to the
 * renderer object, the rift programs and the ImGui renderer. InitImGuiBackend and
 * ShutdownImGuiBackend share debugUiDevice, which decides whether a shutdown has work to do.
 */
#include "render/dx9/Direct3D9.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/RiftVortex.h"
#include "render/dx9/imgui/ImGuiRenderer.h"

#include <imgui.h>

namespace Engine::Render::DX9 {
namespace {

bool active = false;
IDirect3DDevice9* debugUiDevice = nullptr;

} // namespace

std::uint32_t RendererFlags() {
    return 0;
}

void DestroyRenderer() {
    // An object that was created but is not the active one still needs its teardown, so it is
    // looked up second.
    if (vur::render::PcRenderContext* context = vur::render::ActiveRenderContext())
        vur::render::PcRenderContext::Shutdown(context);
    else if (vur::render::PcRenderContext* created = vur::render::CreatedRenderContext())
        vur::render::PcRenderContext::Shutdown(created);
}

bool& ForceWindowed() {
    static bool forced = false;
    return forced;
}

Config::VideoSettings& ReleasedVideoSettings() {
    static Config::VideoSettings settings;
    return settings;
}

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
    // Stored before the device objects are made, so that ShutdownImGuiBackend still undoes Init
    // when CreateDeviceObjects fails.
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
