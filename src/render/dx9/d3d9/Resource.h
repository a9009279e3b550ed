// What every object a device makes shares: the device it came from (kept alive by an internal
// reference, so that a resource never outlives its device), the recorder of its calls, and for
// resources their pool, usage and type.
#pragma once

#include "render/dx9/d3d9/CallRecorder.h"
#include "render/dx9/d3d9/Unknown.h"

struct IDirect3DDevice9;

namespace Engine::Render::DX9::D3D9 {

// Holds the device (and through it the recorder) for the child's lifetime.
class DeviceChild {
public:
    // owned: the device owns the child itself (its back buffer and automatic depth surface), which then
    // holds no reference on it.
    DeviceChild(IDirect3DDevice9* device, bool owned);
    ~DeviceChild();
    DeviceChild(const DeviceChild&) = delete;
    DeviceChild& operator=(const DeviceChild&) = delete;

    IDirect3DDevice9* Device() const { return device_; }
    CallRecorder& Recorder() const { return *recorder_; }

private:
    IDirect3DDevice9* device_;
    CallRecorder* recorder_;
    bool owned_;
};

} // namespace Engine::Render::DX9::D3D9

struct IDirect3DResource9 : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device);
    // Nothing to bring into memory here; traced so that a caller's preparation shows.
    void PreLoad();
    D3DRESOURCETYPE GetType() const { return type_; }

    // Layer side.
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    IDirect3DDevice9* OwningDevice() const { return child_.Device(); }
    Engine::Render::DX9::D3D9::CallRecorder& Recorder() const { return child_.Recorder(); }
    // The object whose count this resource's references go to (itself, or a level's texture).
    const IUnknown* CountOwner() const { return CountedObject(); }
    ULONG References() const { return ReferenceCount(); }

protected:
    // tracked: listed by the device (Reset looks for default-pool resources through the list).
    IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage, bool owned,
                       bool tracked);
    ~IDirect3DResource9() override;

private:
    Engine::Render::DX9::D3D9::DeviceChild child_;
    D3DRESOURCETYPE type_;
    D3DPOOL pool_;
    DWORD usage_;
    bool tracked_;
};
