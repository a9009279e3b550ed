// The device the Direct3D 9 benchmarks draw on: our own layer's interface and a windowed device with a
// back buffer of the given size, on a single scripted display.
#pragma once

#include "core/platform/NativeHandles.h"
#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Bench {

inline IDirect3DDevice9* CreateBenchDevice(IDirect3D9*& direct3d, UINT width, UINT height) {
    Engine::Platform::ReplaceMonitorDisplaySourceForTesting(
        [](std::vector<Engine::Platform::DisplayId>& ids) {
            ids = {1};
            return true;
        });
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1000});
    p.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    direct3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                           &device);
    return device;
}

} // namespace Karnwick::Bench
