// Textures: a chain of level surfaces in memory with the real geometry of every level (DXT levels in
// rows of 4x4 blocks). The levels share the texture's reference count.
#pragma once

#include "render/dx9/d3d9/Surface.h"

#include <vector>

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    HRESULT QueryInterface(REFIID iid, void** object) override;
    DWORD GetLevelCount() const { return static_cast<DWORD>(levels_.size()); }

    // Layer side.
    IDirect3DSurface9* Level(UINT level) const { return level < levels_.size() ? levels_[level] : nullptr; }
    D3DFORMAT Format() const { return format_; }

protected:
    IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage,
                          D3DFORMAT format);
    ~IDirect3DBaseTexture9() override;

    std::vector<IDirect3DSurface9*> levels_;
    D3DFORMAT format_;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

    // Layer side: levels 0 .. levels - 1 of width x height; lockable follows the pool and usage.
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool, Engine::Render::DX9::D3D9::MemoryLayout layout);

private:
    ~IDirect3DTexture9() override = default;
};
