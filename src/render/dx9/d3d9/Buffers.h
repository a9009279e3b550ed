// Vertex and index buffers in memory with the platform's lock rules: DISCARD and NOOVERWRITE only on
// dynamic buffers, READONLY never on write-only ones, ranges inside the buffer, every Lock matched by an
// Unlock.
#pragma once

#include "render/dx9/d3d9/Resource.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

class BufferMemory {
public:
    BufferMemory(UINT size, DWORD usage) : bytes_(size), usage_(usage) {}
    HRESULT Lock(CallRecorder& recorder, Method method, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock(CallRecorder& recorder, Method method);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    UINT Size() const { return static_cast<UINT>(bytes_.size()); }
    unsigned LockCount() const { return locks_; }

private:
    std::vector<std::uint8_t> bytes_;
    DWORD usage_;
    unsigned locks_ = 0;
};

} // namespace Engine::Render::DX9::D3D9

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);

    // Layer side.
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool);
    const Engine::Render::DX9::D3D9::BufferMemory& Memory() const { return memory_; }

private:
    ~IDirect3DVertexBuffer9() override = default;
    Engine::Render::DX9::D3D9::BufferMemory memory_;
    DWORD fvf_;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

    // Layer side.
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    const Engine::Render::DX9::D3D9::BufferMemory& Memory() const { return memory_; }
    D3DFORMAT Format() const { return format_; }

private:
    ~IDirect3DIndexBuffer9() override = default;
    Engine::Render::DX9::D3D9::BufferMemory memory_;
    D3DFORMAT format_;
};
