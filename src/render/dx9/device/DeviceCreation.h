// Finding the Direct3D 9 adapter of a display and creating the device on it.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace Engine::Render::DX9 {

struct AdapterMatch {
    std::uint32_t adapter = 0;
    bool found = false;
};

// The first adapter whose monitor is the display's; not found for a display without a monitor handle.
AdapterMatch FindAdapterOfDisplay(IDirect3D9* direct3d, std::uint32_t displayId);
// Creates the device on the display's adapter (D3DERR_NOTAVAILABLE when no adapter drives it).
HRESULT CreateDeviceOnDisplay(IDirect3D9* direct3d, std::uint32_t displayId,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device,
                              std::uint32_t* adapter);
// The presentation parameters of the video settings for a back buffer of this size.
D3DPRESENT_PARAMETERS PresentationParameters(std::uint32_t width, std::uint32_t height, HWND window);
// The skinning matrix limit of a number of vertex-shader constants: min((n - 47) / 3, 63).
std::uint32_t SkinningMatrixLimit(std::uint32_t vertexShaderConstants);
// D3DRS_POINTSIZE_MAX of the device's largest point size: truncated, at most 100.
float PointSizeLimit(float maxPointSize);

} // namespace Engine::Render::DX9
