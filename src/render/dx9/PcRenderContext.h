// The Direct3D 9 renderer object as the settings see it.
#pragma once

struct IDirect3DDevice9;

namespace vur::render {

struct PcRenderContext {
    IDirect3DDevice9* device = nullptr;
};

// The one renderer object; null while Direct3D 9 is not active.
PcRenderContext* ActiveRenderContext();

} // namespace vur::render

namespace Engine::Render::DX9 {
// Sets the stored gamma ramp on all three channels of the device; does nothing without one.
void UploadGammaRamp(IDirect3DDevice9* device);
} // namespace Engine::Render::DX9
