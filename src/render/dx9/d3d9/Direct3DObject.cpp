/*
 * Turns the platform's list of displays into Direct3D adapters: adapter n is the n-th display id,
 * and the index is checked against that list before use. Direct3DCreate9 copies the current
 * environment and hands its profile and recorder to the interface. The HRESULT methods go through
 * Invoke with the recorder, one lambda giving the arguments and one the answer. A bad call ends in
 * Refuse, while a valid question about something the profile lacks gets D3DERR_NOTAVAILABLE.
 */
#include "render/dx9/d3d9/Direct3DObject.h"

#include "core/platform/NativeHandles.h"
#include "render/dx9/d3d9/Device.h"
#include "render/dx9/d3d9/Environment.h"

#include <cstring>

using namespace Engine::Render::DX9::D3D9;

namespace {

// Formats with alpha, such as D3DFMT_A8R8G8B8, do not count as display formats, so both Check
// methods answer D3DERR_NOTAVAILABLE for them before looking at the profile.
bool AdapterFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// Cuts text that is too long and ends it with a zero: "display" in a 4-byte field becomes "dis".
// The size must be at least 1, as size - 1 would wrap round at 0.
void CopyText(char* out, std::size_t size, const std::string& text) {
    const std::size_t length = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

} // namespace

IDirect3D9::IDirect3D9(AdapterProfile profile, std::shared_ptr<CallRecorder> recorder,
                       std::vector<std::uint32_t> displays)
    : profile_(std::move(profile)), recorder_(std::move(recorder)), displays_(std::move(displays)) {}

HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    return Invoke(
        *recorder_, Method::GetAdapterIdentifier, [&] { return Args(adapter, flags, identifier); },
        [&]() -> HRESULT {
            // This check must come before displays_[adapter] below, which has no bounds check of
            // its own. The method takes no device type, so it passes HAL, the one type AdapterOk
            // accepts.
            if (!AdapterOk(adapter, D3DDEVTYPE_HAL) || !identifier)
                return recorder_->Refuse(Method::GetAdapterIdentifier,
                                         "no such adapter, or no identifier record");
            // A profile can make this call fail; the caller's record is then left as it was.
            if (FAILED(profile_.identifierResult))
                return profile_.identifierResult;
            *identifier = D3DADAPTER_IDENTIFIER9{};
            CopyText(identifier->Driver, sizeof identifier->Driver, profile_.driver);
            CopyText(identifier->Description, sizeof identifier->Description, profile_.description);
            // The number is the display id, not the adapter index: if adapter 0 has display id 3,
            // its name ends in DISPLAY3.
            CopyText(identifier->DeviceName, sizeof identifier->DeviceName,
                     "\\\\.\\DISPLAY" + std::to_string(displays_[adapter]));
            identifier->VendorId = profile_.vendorId;
            identifier->DeviceId = profile_.deviceId;
            return D3D_OK;
        });
}

HMONITOR IDirect3D9::GetAdapterMonitor(UINT adapter) {
    if (adapter >= displays_.size())
        return nullptr;
    return static_cast<HMONITOR>(Engine::Platform::DisplayMonitor(displays_[adapter]));
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) {
    return Invoke(
        *recorder_, Method::CheckDeviceFormat,
        [&] { return Args(adapter, type, adapterFormat, usage, resourceType, format); },
        [&]() -> HRESULT {
            if (!AdapterOk(adapter, type))
                return recorder_->Refuse(Method::CheckDeviceFormat, "no such adapter or device type");
            if (!AdapterFormat(adapterFormat))
                return D3DERR_NOTAVAILABLE;
            return SupportsFormat(profile_, resourceType, format, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
        });
}

HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT targetFormat, D3DFORMAT depthFormat) {
    return Invoke(
        *recorder_, Method::CheckDepthStencilMatch,
        [&] { return Args(adapter, type, adapterFormat, targetFormat, depthFormat); },
        [&]() -> HRESULT {
            if (!AdapterOk(adapter, type))
                return recorder_->Refuse(Method::CheckDepthStencilMatch, "no such adapter or device type");
            if (!AdapterFormat(adapterFormat))
                return D3DERR_NOTAVAILABLE;
            return DepthMatches(profile_, targetFormat, depthFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        });
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    return Invoke(
        *recorder_, Method::GetDirect3DDeviceCaps, [&] { return Args(adapter, type, caps); },
        [&]() -> HRESULT {
            if (!AdapterOk(adapter, type) || !caps)
                return recorder_->Refuse(Method::GetDirect3DDeviceCaps,
                                         "no such adapter, or no capabilities record");
            *caps = profile_.caps;
            // Set after the copy, which would overwrite them. Each adapter is its own master, so
            // no adapter groups are reported.
            caps->AdapterOrdinal = adapter;
            caps->MasterAdapterOrdinal = adapter;
            return D3D_OK;
        });
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    return Invoke(
        *recorder_, Method::CreateDevice,
        [&] { return Args(adapter, type, focusWindow, behaviour, parameters, device); },
        [&]() -> HRESULT {
            constexpr DWORD Processing = D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                         D3DCREATE_MIXED_VERTEXPROCESSING;
            constexpr DWORD Known =
                Processing | D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE;
            // Both pointers are checked before *device is cleared; from there on every failure
            // leaves the caller with a null device.
            if (!device || !parameters)
                return recorder_->Refuse(Method::CreateDevice,
                                         "no device pointer, or no presentation parameters");
            *device = nullptr;
            if (!AdapterOk(adapter, type))
                return recorder_->Refuse(Method::CreateDevice, "no such adapter or device type");
            const DWORD processing = behaviour & Processing;
            // processing & (processing - 1) clears the lowest set bit, so it is non-zero when two
            // kinds are given: software 0x20 with hardware 0x40 is 0x60, and 0x60 & 0x5F leaves
            // 0x40. Zero passes that test and needs its own.
            if ((behaviour & ~Known) || (processing & (processing - 1)) || processing == 0)
                return recorder_->Refuse(Method::CreateDevice,
                                         "unknown behaviour flags, or not one kind of vertex processing");
            DeviceSetup setup{this, adapter, focusWindow, behaviour, profile_, recorder_};
            auto* made = new IDirect3DDevice9(std::move(setup));
            const HRESULT result = made->Start(*parameters);
            if (FAILED(result)) {
                // The device already exists when Start fails, so it is dropped through Release
                // before the error goes back.
                made->Release();
                return result;
            }
            *device = made;
            return D3D_OK;
        });
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    Environment environment = CurrentEnvironment();
    std::vector<Engine::Platform::DisplayId> displays;
    // Without a display list the interface is still created, but with no adapters: GetAdapterCount
    // gives 0 and AdapterOk fails for any index.
    if (!Engine::Platform::MonitorDisplays(displays))
        displays.clear();
    return new IDirect3D9(std::move(environment.profile), std::move(environment.recorder),
                          std::move(displays));
}
