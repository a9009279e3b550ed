/*
 * Ties a resource's lifetime to its device: DeviceChild takes an internal hold when built and
 * drops it when destroyed, unless the device owns the child, where a hold would form a cycle.
 * IDirect3DResource9 builds on that with the device's tracking list and the calls that resources
 * share.
 */
#include "render/dx9/d3d9/Resource.h"

#include "render/dx9/d3d9/Device.h"

namespace Engine::Render::DX9::D3D9 {

DeviceChild::DeviceChild(IDirect3DDevice9* device, bool owned)
    : device_(device), recorder_(&device->Recorder()), owned_(owned) {
    if (!owned_)
        device_->HoldInternal();
}

DeviceChild::~DeviceChild() {
    if (!owned_)
        device_->DropInternal();
}

} // namespace Engine::Render::DX9::D3D9

IDirect3DResource9::IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                                       DWORD usage, bool owned, bool tracked)
    : child_(device, owned), type_(type), pool_(pool), usage_(usage), tracked_(tracked) {
    if (tracked_)
        device->Track(this);
}

IDirect3DResource9::~IDirect3DResource9() {
    // This body runs before child_ is destroyed, so a hold taken by child_ still keeps the device
    // alive while Untrack uses it.
    if (tracked_)
        child_.Device()->Untrack(this);
}

HRESULT IDirect3DResource9::QueryInterface(REFIID iid, void** object) {
    if (object && iid == IID_IDirect3DResource9) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return IUnknown::QueryInterface(iid, object);
}

void IDirect3DResource9::PreLoad() {
    using namespace Engine::Render::DX9::D3D9;
    Invoke(Recorder(), Method::PreLoad, [&] { return Args(this); }, [] { return D3D_OK; });
}

HRESULT IDirect3DResource9::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = child_.Device();
    (*device)->AddRef();
    return D3D_OK;
}
