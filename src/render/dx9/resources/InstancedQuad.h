// The objects with which the lit-primitive draw draws camera-facing quads by hardware instancing on
// shader model 3 devices: two declarations (B, with the colour packed into the instance position, only
// where UBYTE4N exists), the four corners, the quad's six indices, and two growing streams of instance
// data appended without overwriting until full.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace Engine::Render::DX9 {

struct StreamingVertexBuffer {
    IDirect3DVertexBuffer9* buffer = nullptr;
    std::uint32_t capacity = 0; // bytes
    std::uint32_t used = 0;     // bytes

    struct Result {
        std::uint32_t offset = 0;
        bool ok = false;
    };
    // Writes the bytes after those used (NOOVERWRITE) or, when they do not fit, at 0 (DISCARD); grows
    // the buffer first when they exceed its capacity.
    static Result Append(StreamingVertexBuffer& buffer, const void* bytes, std::uint32_t length);
    void Release();
};

struct InstancedQuad {
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexDeclaration9* packedColourDeclaration = nullptr;
    IDirect3DVertexBuffer9* corners = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    StreamingVertexBuffer instances;
    StreamingVertexBuffer colours;

    static InstancedQuad& Instance();
    // Makes everything on a shader model 3 device (nothing otherwise, or after a failure); always true.
    static bool Create(IDirect3DDevice9* device);
    static void Release();
};

} // namespace Engine::Render::DX9
