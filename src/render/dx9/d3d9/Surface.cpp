/*
 * Implements surfaces over their own pixel memory: description, locking and the way back to the
 * owning texture. The public lock calls wrap the checked versions in the call trace, while a
 * texture calls the checked versions directly under its own trace. Both routes share one locked
 * flag, so a surface has at most one lock at a time, whichever route took it. A lock hands out a
 * pointer straight into the memory, with no copy to write back at unlock.
 */
#include "render/dx9/d3d9/Surface.h"

#include "render/dx9/d3d9/Texture.h"

using namespace Engine::Render::DX9::D3D9;

namespace {

constexpr DWORD SurfaceLockFlags =
    D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK | D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;

} // namespace

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, Role role, const D3DSURFACE_DESC& desc,
                                     MemoryLayout layout, IDirect3DBaseTexture9* container, bool lockable)
    : IDirect3DResource9(device, D3DRTYPE_SURFACE, desc.Pool, desc.Usage,
                         role == Role::BackBuffer || role == Role::AutoDepth || role == Role::Level,
                         role == Role::DepthStencil || role == Role::OffscreenPlain),
      role_(role), desc_(desc), memory_(desc.Format, desc.Width, desc.Height, layout), container_(container),
      lockable_(lockable) {
    // A level has no lifetime of its own: references to it count on the texture, which deletes it.
    if (container_)
        ShareCountWith(container_);
}

// A null object or another interface id goes on to the base class, which decides the answer.
HRESULT IDirect3DSurface9::QueryInterface(REFIID iid, void** object) {
    if (object && iid == IID_IDirect3DSurface9) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return IDirect3DResource9::QueryInterface(iid, object);
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
    return Invoke(
        Recorder(), Method::GetDesc, [&] { return Args(this, desc); },
        [&] {
            if (!desc)
                return Recorder().Refuse(Method::GetDesc, "no description record");
            *desc = desc_;
            return D3D_OK;
        });
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return Invoke(
        Recorder(), Method::LockRect, [&] { return Args(this, locked, rect, flags); },
        [&] { return LockChecked(Method::LockRect, locked, rect, flags); });
}

HRESULT IDirect3DSurface9::UnlockRect() {
    return Invoke(
        Recorder(), Method::UnlockRect, [&] { return Args(this); },
        [&] { return UnlockChecked(Method::UnlockRect); });
}

// Makes all its checks before it writes anything, so a refused lock leaves the caller's record and
// the locked flag as they were. Refusals are reported under the method passed in, which names the
// call the program really made. The flags are only checked: none of them changes the pointer, the
// pitch or the contents.
HRESULT IDirect3DSurface9::LockChecked(Method method, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    CallRecorder& recorder = Recorder();
    if (!locked)
        return recorder.Refuse(method, "no locked-rectangle record");
    if (!lockable_)
        return recorder.Refuse(method, "the surface cannot be locked (its pool and usage do not allow it)");
    if (locked_)
        return recorder.Refuse(method, "the surface is locked already");
    if (flags & ~SurfaceLockFlags)
        return recorder.Refuse(method, "unknown lock flags");
    if ((flags & D3DLOCK_DISCARD) && !(desc_.Usage & D3DUSAGE_DYNAMIC))
        return recorder.Refuse(method, "D3DLOCK_DISCARD on a surface that is not dynamic");
    const LevelGeometry& geometry = memory_.Geometry();
    const FormatInfo info = DescribeFormat(desc_.Format);
    std::uint32_t row = 0;
    std::uint32_t columnBytes = 0;
    // A null rectangle locks the whole surface, with row and column offset left at 0.
    if (rect) {
        // Negative and empty rectangles are turned away first, so right and bottom are positive
        // when they are cast to unsigned. The right and bottom edges are exclusive and may equal
        // the width and height.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > desc_.Width || static_cast<UINT>(rect->bottom) > desc_.Height)
            return recorder.Refuse(method, "the rectangle does not lie inside the surface");
        const bool blocks = info.kind == FormatKind::Compressed;
        // Left and top must start a block, but right and bottom may also stop at the surface's
        // edge: on a width of 10, a right of 8 or 10 passes and 6 does not.
        if (blocks && (rect->left % 4 || rect->top % 4 ||
                       (rect->right % 4 && static_cast<UINT>(rect->right) != desc_.Width) ||
                       (rect->bottom % 4 && static_cast<UINT>(rect->bottom) != desc_.Height)))
            return recorder.Refuse(method, "the rectangle does not follow the 4x4 blocks");
        // Compressed memory is addressed in rows of blocks. With 8-byte blocks, left 8 and top 4
        // give row 1 and 16 bytes across. With 4-byte pixels, left 10 and top 3 give row 3 and 40
        // bytes.
        row = blocks ? static_cast<std::uint32_t>(rect->top) / 4 : static_cast<std::uint32_t>(rect->top);
        columnBytes = blocks ? static_cast<std::uint32_t>(rect->left) / 4 * info.unitBytes
                             : static_cast<std::uint32_t>(rect->left) * info.unitBytes;
    }
    (void)geometry;
    locked->Pitch = memory_.Pitch();
    locked->pBits = memory_.Row(row) + columnBytes;
    locked_ = true;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockChecked(Method method) {
    if (!locked_)
        return Recorder().Refuse(method, "the surface is not locked");
    locked_ = false;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::GetContainer(REFIID iid, void** container) {
    return Invoke(
        Recorder(), Method::GetContainer, [&] { return Args(this, container); },
        [&]() -> HRESULT {
            if (!container)
                return Recorder().Refuse(Method::GetContainer, "no container pointer");
            if (!container_) {
                *container = nullptr;
                return E_NOINTERFACE;
            }
            // The texture answers for the interface asked for, and on success the caller owns a
            // reference to it.
            return container_->QueryInterface(iid, container);
        });
}
