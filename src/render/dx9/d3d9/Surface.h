// A surface in memory: a texture level, the back buffer, a depth-stencil surface or an offscreen plain
// surface. Whether it can be locked follows the platform: system-memory and managed surfaces, dynamic
// and offscreen plain default-pool surfaces, and a back buffer made lockable; never a render target or a
// depth-stencil surface.
#pragma once

#include "render/dx9/d3d9/PixelMemory.h"
#include "render/dx9/d3d9/Resource.h"

struct IDirect3DBaseTexture9;

namespace Engine::Render::DX9::D3D9 {
enum class SurfaceRole : std::uint8_t { Level, BackBuffer, AutoDepth, DepthStencil, OffscreenPlain };
}

struct IDirect3DSurface9 : IDirect3DResource9 {
    using Role = Engine::Render::DX9::D3D9::SurfaceRole;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();
    // The texture of a level (IID_IDirect3DTexture9 or IID_IDirect3DBaseTexture9); E_NOINTERFACE for a
    // surface that belongs to no texture.
    HRESULT GetContainer(REFIID iid, void** container);

    // Layer side.
    IDirect3DSurface9(IDirect3DDevice9* device, Role role, const D3DSURFACE_DESC& desc,
                      Engine::Render::DX9::D3D9::MemoryLayout layout, IDirect3DBaseTexture9* container,
                      bool lockable);
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    Role SurfaceRole() const { return role_; }
    Engine::Render::DX9::D3D9::PixelMemory& Memory() { return memory_; }
    const Engine::Render::DX9::D3D9::PixelMemory& Memory() const { return memory_; }
    bool Locked() const { return locked_; }
    bool Lockable() const { return lockable_; }
    // The platform's own checks and the lock itself, without the call trace (the texture's LockRect
    // comes through here too).
    HRESULT LockChecked(Engine::Render::DX9::D3D9::Method method, D3DLOCKED_RECT* locked, const RECT* rect,
                        DWORD flags);
    HRESULT UnlockChecked(Engine::Render::DX9::D3D9::Method method);
    // Level surfaces are deleted by their texture.
    void DestroyLevel() { delete this; }

private:
    ~IDirect3DSurface9() override = default;

    Role role_;
    D3DSURFACE_DESC desc_;
    Engine::Render::DX9::D3D9::PixelMemory memory_;
    IDirect3DBaseTexture9* container_;
    bool lockable_;
    bool locked_ = false;
};
