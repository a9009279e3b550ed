/*
 * Implements textures as a chain of level surfaces that the base class owns and deletes. The
 * texture's constructor makes all the levels, and the list does not change afterwards. Calls on a
 * level check its index here and then go to that surface, which keeps its own description, memory
 * and lock state. The levels count their references on the texture, so holding a level keeps the
 * whole texture alive.
 */
#include "render/dx9/d3d9/Texture.h"

#include "render/dx9/d3d9/Device.h"

using namespace Engine::Render::DX9::D3D9;

IDirect3DBaseTexture9::IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                                             DWORD usage, D3DFORMAT format)
    : IDirect3DResource9(device, type, pool, usage, false, true), format_(format) {}

// Runs when the shared count has ended, so no level can still be held by a caller. DestroyLevel is
// needed because a surface's destructor is private.
IDirect3DBaseTexture9::~IDirect3DBaseTexture9() {
    for (IDirect3DSurface9* level : levels_)
        level->DestroyLevel();
}

HRESULT IDirect3DBaseTexture9::QueryInterface(REFIID iid, void** object) {
    if (object && iid == IID_IDirect3DBaseTexture9) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return IDirect3DResource9::QueryInterface(iid, object);
}

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, MemoryLayout layout)
    : IDirect3DBaseTexture9(device, D3DRTYPE_TEXTURE, pool, usage, format) {
    // Default-pool textures can be locked only when dynamic; textures of other pools always can.
    // One answer serves all the levels.
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    // With the room reserved, push_back cannot reallocate and throw, which would lose the surface
    // just made.
    levels_.reserve(levels);
    for (UINT level = 0; level < levels; ++level) {
        // The values follow the field order of D3DSURFACE_DESC; the 0 is the multisample quality,
        // and width and height come last.
        const D3DSURFACE_DESC desc{format,
                                   D3DRTYPE_SURFACE,
                                   usage,
                                   pool,
                                   D3DMULTISAMPLE_NONE,
                                   0,
                                   LevelSide(width, level),
                                   LevelSide(height, level)};
        // The surface receives this texture while it is still being built. That works because the
        // base parts, which hold the reference count, are already complete.
        levels_.push_back(
            new IDirect3DSurface9(device, IDirect3DSurface9::Role::Level, desc, layout, this, lockable));
    }
}

// Tries the most derived interface first; the base classes then test their own ids in turn.
HRESULT IDirect3DTexture9::QueryInterface(REFIID iid, void** object) {
    if (object && iid == IID_IDirect3DTexture9) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return IDirect3DBaseTexture9::QueryInterface(iid, object);
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return Invoke(
        Recorder(), Method::GetLevelDesc, [&] { return Args(this, level, desc); },
        [&] {
            // Level numbers start at 0, so a texture of 4 levels accepts 0 to 3.
            if (level >= levels_.size() || !desc)
                return Recorder().Refuse(Method::GetLevelDesc, "no such level, or no description record");
            *desc = levels_[level]->Desc();
            return D3D_OK;
        });
}

// The reference added here lands on the texture's count, and the caller must release the surface
// to give it back.
HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    return Invoke(
        Recorder(), Method::GetSurfaceLevel, [&] { return Args(this, level, surface); },
        [&] {
            if (level >= levels_.size() || !surface)
                return Recorder().Refuse(Method::GetSurfaceLevel, "no such level, or no surface pointer");
            *surface = levels_[level];
            (*surface)->AddRef();
            return D3D_OK;
        });
}

// Calls LockChecked rather than the surface's LockRect, so one call by the program leaves one
// entry in the trace. Different levels may be locked at the same time.
HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return Invoke(
        Recorder(), Method::LockRect, [&] { return Args(this, level, locked, rect, flags); },
        [&] {
            if (level >= levels_.size())
                return Recorder().Refuse(Method::LockRect, "no such level");
            return levels_[level]->LockChecked(Method::LockRect, locked, rect, flags);
        });
}

// Also ends a lock taken through the level surface itself, as the flag lives there.
HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    return Invoke(
        Recorder(), Method::UnlockRect, [&] { return Args(this, level); },
        [&] {
            if (level >= levels_.size())
                return Recorder().Refuse(Method::UnlockRect, "no such level");
            return levels_[level]->UnlockChecked(Method::UnlockRect);
        });
}
