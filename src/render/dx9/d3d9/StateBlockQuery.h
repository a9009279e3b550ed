// State blocks (D3DSBT_ALL: every pipeline state, captured and applied whole) and queries (an occlusion
// query counts the samples its draws pass, unless the device's script says otherwise).
#pragma once

#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/Resource.h"

#include <cstdint>
#include <memory>

struct IDirect3DStateBlock9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);
    HRESULT Capture();
    HRESULT Apply();

    // Layer side.
    explicit IDirect3DStateBlock9(IDirect3DDevice9* device);
    Engine::Render::DX9::D3D9::PipelineState& Saved() { return *saved_; }

private:
    ~IDirect3DStateBlock9() override;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    std::unique_ptr<Engine::Render::DX9::D3D9::PipelineState> saved_;
};

struct IDirect3DQuery9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);
    D3DQUERYTYPE GetType() const { return type_; }
    HRESULT Issue(DWORD flags);
    // S_FALSE while the answer is not ready; then S_OK with the sample count (a DWORD).
    HRESULT GetData(void* data, DWORD size, DWORD flags);

    // Layer side.
    IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type);

private:
    ~IDirect3DQuery9() override;
    enum class Phase : std::uint8_t { Idle, Building, Issued };
    Engine::Render::DX9::D3D9::DeviceChild child_;
    D3DQUERYTYPE type_;
    Phase phase_ = Phase::Idle;
    unsigned pendingReads_ = 0;
    DWORD samples_ = 0;
    std::uint64_t countFrom_ = 0; // the device's occlusion count at the begin
};
