/*
 * Backs vertex and index buffers with plain memory behind the Direct3D 9 lock calls. Both buffer
 * classes hand Lock and Unlock to their own BufferMemory, which checks the request against the
 * usage given at creation and reports a broken rule through the recorder. The public methods go
 * through Invoke with two lambdas, one gathering the arguments and one doing the work. A locked
 * pointer leads straight into the stored bytes, so writes land at once and Unlock only lowers a
 * count.
 */
#include "render/dx9/d3d9/Buffers.h"

using namespace Engine::Render::DX9::D3D9;

namespace Engine::Render::DX9::D3D9 {

// The first check that fails decides the reported reason, and a refused call changes neither the
// caller's pointer nor the lock count.
HRESULT BufferMemory::Lock(CallRecorder& recorder, Method method, UINT offset, UINT size, void** data,
                           DWORD flags) {
    constexpr DWORD Known =
        D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK | D3DLOCK_DONOTWAIT;
    if (!data)
        return recorder.Refuse(method, "no data pointer");
    // Bits outside the five known flags are refused before the rules on usage and combinations are
    // applied.
    if (flags & ~Known)
        return recorder.Refuse(method, "unknown lock flags");
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(usage_ & D3DUSAGE_DYNAMIC))
        return recorder.Refuse(method,
                               "D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE on a buffer that is not dynamic");
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_NOOVERWRITE))
        return recorder.Refuse(method, "D3DLOCK_DISCARD together with D3DLOCK_NOOVERWRITE");
    if ((flags & D3DLOCK_READONLY) && (usage_ & D3DUSAGE_WRITEONLY))
        return recorder.Refuse(method, "D3DLOCK_READONLY on a write-only buffer");
    if ((flags & D3DLOCK_READONLY) && (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)))
        return recorder.Refuse(method, "D3DLOCK_READONLY together with a write hint");
    const UINT total = Size();
    // Comparing size with total - offset avoids the overflow that offset + size could have, and
    // testing the offset first keeps the subtraction from wrapping. With 100 bytes and offset 60,
    // up to 40 bytes pass and 41 are refused. Size 0 passes at any offset up to the end.
    if (offset > total || (size != 0 && size > total - offset))
        return recorder.Refuse(method, "the range does not lie inside the buffer");
    *data = bytes_.data() + offset;
    // Locks are counted, so two calls to Lock need two calls to Unlock. D3DLOCK_DISCARD gets the
    // same memory as any other lock, with the old bytes still in it.
    ++locks_;
    return D3D_OK;
}

HRESULT BufferMemory::Unlock(CallRecorder& recorder, Method method) {
    // Refusing here also keeps the unsigned count from wrapping below zero.
    if (locks_ == 0)
        return recorder.Refuse(method, "the buffer is not locked");
    --locks_;
    return D3D_OK;
}

} // namespace Engine::Render::DX9::D3D9

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage, DWORD fvf,
                                               D3DPOOL pool)
    : IDirect3DResource9(device, D3DRTYPE_VERTEXBUFFER, pool, usage, false, true), memory_(size, usage),
      fvf_(fvf) {}

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return Invoke(
        Recorder(), Method::Lock, [&] { return Args(this, offset, size, data, flags); },
        [&] { return memory_.Lock(Recorder(), Method::Lock, offset, size, data, flags); });
}

HRESULT IDirect3DVertexBuffer9::Unlock() {
    return Invoke(
        Recorder(), Method::Unlock, [&] { return Args(this); },
        [&] { return memory_.Unlock(Recorder(), Method::Unlock); });
}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    return Invoke(
        Recorder(), Method::GetDesc, [&] { return Args(this, desc); },
        [&] {
            if (!desc)
                return Recorder().Refuse(Method::GetDesc, "no description record");
            *desc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, Usage(),
                                         Pool(),         memory_.Size(),        fvf_};
            return D3D_OK;
        });
}

// The format is kept for GetDesc and Format() and plays no part in locking, where offsets and
// sizes are bytes whether the indices are 16 or 32 bits wide.
IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool)
    : IDirect3DResource9(device, D3DRTYPE_INDEXBUFFER, pool, usage, false, true), memory_(size, usage),
      format_(format) {}

HRESULT IDirect3DIndexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return Invoke(
        Recorder(), Method::Lock, [&] { return Args(this, offset, size, data, flags); },
        [&] { return memory_.Lock(Recorder(), Method::Lock, offset, size, data, flags); });
}

HRESULT IDirect3DIndexBuffer9::Unlock() {
    return Invoke(
        Recorder(), Method::Unlock, [&] { return Args(this); },
        [&] { return memory_.Unlock(Recorder(), Method::Unlock); });
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    return Invoke(
        Recorder(), Method::GetDesc, [&] { return Args(this, desc); },
        [&] {
            if (!desc)
                return Recorder().Refuse(Method::GetDesc, "no description record");
            *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, Usage(), Pool(), memory_.Size()};
            return D3D_OK;
        });
}
