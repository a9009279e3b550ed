/*
 * Keeps a frame in an off-screen texture until it is finished, then copies it to the back buffer,
 * from which a requested screenshot is read. Create must succeed first; after that a frame runs
 * through Begin, any number of Rebind calls, and Resolve. The field current carries the state
 * between them: Begin points it at the texture, Resolve at the back buffer, and Rebind binds
 * whichever it names. CaptureScreenshot reads the back buffer itself, so it sees a finished frame
 * once Resolve has run.
 */
#include "render/dx9/device/FrameTarget.h"

#include "core/Log.h"
#include "render/Screenshot.h"
#include "render/dx9/device/DeviceState.h"

namespace Engine::Render::DX9 {
namespace {

// Clearing the pointer makes a second release harmless, so Release can run on a target that is
// empty or half built.
template <class T> void ReleaseHeld(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

// The flush sends held-back changes while the old target is still bound. The depth surface then
// comes off before the colour target changes, since Direct3D 9 expects the bound pair to match;
// the caller binds it again afterwards. One lock covers both calls.
void UnbindDepthForTargetChange(FrameTarget& target) {
    DeviceLock lock;
    if (SUCCEEDED(DeviceState::FlushPending(target.device)))
        target.device->SetDepthStencilSurface(nullptr);
}

void LogCopyFailure(HRESULT result) {
    Log::ErrorFormattedU32("render: frame copy failed (0x%08lX)", HresultBits(result));
}

} // namespace

int ScreenshotFormatOf(D3DFORMAT format) {
    // The X and A variants share a number because their colour bits sit in the same places.
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 0;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        return 1;
    case D3DFMT_R5G6B5:
        return 2;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 3;
    default:
        return -1;
    }
}

bool FrameTarget::Create(FrameTarget& target, IDirect3DDevice9* device) {
    Release(target);
    target.device = device;
    if (!device)
        return false;
    D3DSURFACE_DESC desc{};
    // The chain stops at the first failure, as later steps use what earlier ones fetched. The
    // frame surface must be bound for Clear to reach it, and the back buffer is bound again last.
    bool made =
        SUCCEEDED(device->GetDepthStencilSurface(&target.depthStencil)) &&
        SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &target.backBuffer)) &&
        SUCCEEDED(target.backBuffer->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format,
                                        D3DPOOL_DEFAULT, &target.frameTexture, nullptr)) &&
        SUCCEEDED(target.frameTexture->GetSurfaceLevel(0, &target.frameSurface)) &&
        SUCCEEDED(DeviceState::SetRenderTarget0(device, target.frameSurface)) &&
        SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0)) &&
        SUCCEEDED(DeviceState::SetRenderTarget0(device, target.backBuffer));
    if (made) {
        // Copying the cleared texture blackens the back buffer and also proves, before any frame
        // relies on it, that the device can do this copy.
        const HRESULT copied = DeviceState::StretchRect(device, target.frameSurface, target.backBuffer);
        if (FAILED(copied)) {
            LogCopyFailure(copied);
            made = false;
        }
    }
    if (!made) {
        Release(target);
        return false;
    }
    target.current = target.backBuffer;
    return true;
}

void FrameTarget::Release(FrameTarget& target) {
    target.current = nullptr;
    ReleaseHeld(target.frameSurface);
    ReleaseHeld(target.frameTexture);
    ReleaseHeld(target.backBuffer);
    ReleaseHeld(target.depthStencil);
    // A null device is what makes Rebind, Resolve and CurrentTexture turn back early.
    target.device = nullptr;
}

HRESULT FrameTarget::Begin(FrameTarget& target) {
    target.current = target.frameSurface;
    return Rebind(target);
}

HRESULT FrameTarget::Rebind(FrameTarget& target) {
    if (!target.device)
        return D3DERR_INVALIDCALL;
    UnbindDepthForTargetChange(target);
    DeviceState::SetRenderTarget0(target.device, target.current);
    return DeviceState::SetDepthStencilSurface(target.device, target.depthStencil);
}

HRESULT FrameTarget::Resolve(FrameTarget& target) {
    if (!target.device)
        return D3DERR_INVALIDCALL;
    UnbindDepthForTargetChange(target);
    DeviceState::SetRenderTarget0(target.device, target.backBuffer);
    // A later Rebind, after a pass with its own target, now returns to the back buffer.
    target.current = target.backBuffer;
    const HRESULT copied = DeviceState::StretchRect(target.device, target.frameSurface, target.backBuffer);
    // A failed copy is logged but does not end the call, so the depth surface is still bound
    // again.
    if (FAILED(copied))
        LogCopyFailure(copied);
    return DeviceState::SetDepthStencilSurface(target.device, target.depthStencil);
}

IDirect3DTexture9* FrameTarget::CurrentTexture(FrameTarget& target) {
    if (!target.device)
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(target.device->GetRenderTarget(0, &surface)) || !surface)
        return nullptr;
    void* container = nullptr;
    const HRESULT result = surface->GetContainer(IID_IDirect3DTexture9, &container);
    surface->Release();
    return SUCCEEDED(result) ? static_cast<IDirect3DTexture9*>(container) : nullptr;
}

void CaptureScreenshot(IDirect3DDevice9* device) {
    bool& requested = ScreenshotRequested();
    if (!requested || !device)
        return;
    // Cleared before the device work, so a failed readback is not tried again every frame. With a
    // null device the request stays set.
    requested = false;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    HRESULT result = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(result))
        result = backBuffer->GetDesc(&desc);
    // GetRenderTargetData needs a system-memory surface of the same size and format, so the
    // description is read first.
    if (SUCCEEDED(result))
        result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &copy, nullptr);
    if (SUCCEEDED(result))
        result = device->GetRenderTargetData(backBuffer, copy);
    bool lockedCopy = false;
    if (SUCCEEDED(result)) {
        result = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        lockedCopy = SUCCEEDED(result);
    }
    if (FAILED(result)) {
        Log::ErrorFormattedU32("DX9: F12 readback failed (0x%08lX)", HresultBits(result));
    } else {
        const int format = ScreenshotFormatOf(desc.Format);
        if (format < 0) {
            Log::ErrorFormattedU32("DX9: F12 unsupported pixel format %u",
                                   static_cast<unsigned>(desc.Format));
        } else {
            ScreenshotImage image;
            image.pixels = static_cast<const std::uint8_t*>(locked.pBits);
            // A row may be longer than its pixels, so the size comes from the pitch: 7680 bytes by
            // 1080 rows is 8294400. A negative pitch gives size 0.
            image.pitch = locked.Pitch < 0 ? 0 : static_cast<std::uint64_t>(locked.Pitch);
            image.byteSize = image.pitch * desc.Height;
            image.width = desc.Width;
            image.height = desc.Height;
            image.pixelFormat = static_cast<std::uint32_t>(format);
            // The image points into the locked surface, so it is delivered before the unlock
            // below.
            ScreenshotImage::Deliver(image);
        }
    }
    if (lockedCopy)
        copy->UnlockRect();
    ReleaseHeld(copy);
    ReleaseHeld(backBuffer);
}

} // namespace Engine::Render::DX9
