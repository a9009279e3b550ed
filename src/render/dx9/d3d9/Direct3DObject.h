// The Direct3D 9 interface of our layer: one adapter per display of the platform layer, each answering
// with the environment's profile (identifier, capabilities, formats), and device creation.
#pragma once

#include "render/dx9/d3d9/AdapterProfile.h"
#include "render/dx9/d3d9/CallRecorder.h"
#include "render/dx9/d3d9/Unknown.h"

#include <cstdint>
#include <memory>
#include <vector>

struct IDirect3DDevice9;

struct IDirect3D9 : IUnknown {
    UINT GetAdapterCount() const { return static_cast<UINT>(displays_.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
    // The monitor handle of the adapter's display (the platform layer's); null for no such adapter.
    HMONITOR GetAdapterMonitor(UINT adapter);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT targetFormat, D3DFORMAT depthFormat);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    // Layer side: adapters for the display ids, in their order.
    IDirect3D9(Engine::Render::DX9::D3D9::AdapterProfile profile,
               std::shared_ptr<Engine::Render::DX9::D3D9::CallRecorder> recorder,
               std::vector<std::uint32_t> displays);
    const Engine::Render::DX9::D3D9::AdapterProfile& Profile() const { return profile_; }
    Engine::Render::DX9::D3D9::CallRecorder& Recorder() const { return *recorder_; }
    std::uint32_t DisplayOfAdapter(UINT adapter) const {
        return adapter < displays_.size() ? displays_[adapter] : 0;
    }

private:
    ~IDirect3D9() override = default;
    bool AdapterOk(UINT adapter, D3DDEVTYPE type) const {
        return adapter < displays_.size() && type == D3DDEVTYPE_HAL;
    }

    Engine::Render::DX9::D3D9::AdapterProfile profile_;
    std::shared_ptr<Engine::Render::DX9::D3D9::CallRecorder> recorder_;
    std::vector<std::uint32_t> displays_;
};

// The interface for the environment's profile and the displays of the platform layer; null for an SDK
// version other than D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
