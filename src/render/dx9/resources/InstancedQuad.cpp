/*
 * Makes the fixed device objects for instanced quads and feeds them with per-instance data. Create
 * builds the declarations, corners and indices into the single Instance and sets its device last;
 * Release undoes all of it. Append then copies each batch into a dynamic vertex buffer and returns
 * the byte offset at which the batch starts, taking the device from that same Instance when the
 * buffer has to grow.
 */
#include "render/dx9/resources/InstancedQuad.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

constexpr D3DVERTEXELEMENT9 QuadElement(WORD stream, WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage,
                                        BYTE index = 0) {
    return {stream, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage), index};
}

// Stream 0 holds one corner in 24 bytes. Stream 1 holds one instance, with fields 16 bytes apart;
// its position fills bytes 0 to 11, which leaves bytes 12 to 15 free for the packed colour.
constexpr D3DVERTEXELEMENT9 QuadCornerAndInstance[] = {
    QuadElement(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TANGENT),
    QuadElement(0, 16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BINORMAL),
    QuadElement(1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
    QuadElement(1, 16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 4),
    QuadElement(1, 32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 5),
    QuadElement(1, 48, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 6),
    QuadElement(1, 64, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 7),
};

// In each row the first four floats have a single 1, in a different place for each corner, and the
// last two are the corner's signs, walking round the quad from (-1, -1).
constexpr float QuadCorners[4][6] = {
    {1, 0, 0, 0, -1, -1}, {0, 1, 0, 0, -1, 1}, {0, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 1, -1}};
// The triangles 0-1-2 and 2-3-0 share the diagonal between corners 0 and 2 and wind the same way.
constexpr std::uint16_t QuadIndices[6] = {0, 1, 2, 2, 3, 0};

template <class T> void ReleaseQuadObject(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// A lock size of 0 locks the entire buffer, so the buffer must have been created with at least the
// given size.
template <class Buffer> bool FillWhole(Buffer* buffer, const void* bytes, UINT size) {
    void* target = nullptr;
    if (FAILED(buffer->Lock(0, 0, &target, 0)) || !target)
        return false;
    std::memcpy(target, bytes, size);
    return SUCCEEDED(buffer->Unlock());
}

bool MakeDeclaration(IDirect3DDevice9* device, bool packedColour, IDirect3DVertexDeclaration9** out) {
    D3DVERTEXELEMENT9 elements[std::size(QuadCornerAndInstance) + 2];
    std::copy(std::begin(QuadCornerAndInstance), std::end(QuadCornerAndInstance), elements);
    // The colour comes either from the gap at byte 12 of the instance or from a stream of its own,
    // stream 2.
    elements[std::size(QuadCornerAndInstance)] =
        packedColour ? QuadElement(1, 12, D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_COLOR)
                     : QuadElement(2, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
    elements[std::size(QuadCornerAndInstance) + 1] = D3DDECL_END;
    return SUCCEEDED(device->CreateVertexDeclaration(elements, out));
}

} // namespace

void StreamingVertexBuffer::Release() {
    ReleaseQuadObject(buffer);
    capacity = used = 0;
}

StreamingVertexBuffer::Result StreamingVertexBuffer::Append(StreamingVertexBuffer& stream, const void* bytes,
                                                            std::uint32_t length) {
    IDirect3DDevice9* device = InstancedQuad::Instance().device;
    if (length > stream.capacity || !stream.buffer) {
        if (!device)
            return {};
        // Above 0x7FFFFFFF doubling would overflow 32 bits, so the requested length is used
        // instead.
        const std::uint32_t doubled = stream.capacity > 0x7FFFFFFFu ? length : 2 * stream.capacity;
        // A first batch of 100 bytes makes a buffer of 65536; a batch of 70000 bytes then makes
        // one of 131072, the doubled size.
        const std::uint32_t capacity = std::max({length, doubled, 65536u});
        IDirect3DVertexBuffer9* made = nullptr;
        if (FAILED(device->CreateVertexBuffer(capacity, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                              D3DPOOL_DEFAULT, &made, nullptr)) ||
            !made)
            return {};
        // The old buffer goes only once the new one exists, so a failed creation leaves the stream
        // as it was. Its contents are not carried over, so earlier offsets mean nothing in the new
        // buffer.
        ReleaseQuadObject(stream.buffer);
        stream.buffer = made;
        stream.capacity = capacity;
        stream.used = 0;
    }
    // With a capacity of 65536 and 60000 used, 5536 bytes still fit and go to offset 60000, while
    // 5537 start again at 0. NOOVERWRITE promises the driver that data already handed out stays
    // untouched; DISCARD lets it supply new memory while the GPU reads the old.
    const bool append = stream.used != 0 && stream.capacity - stream.used >= length;
    const std::uint32_t offset = append ? stream.used : 0;
    void* target = nullptr;
    if (FAILED(
            stream.buffer->Lock(offset, length, &target, append ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD)) ||
        !target)
        return {};
    if (length != 0)
        std::memcpy(target, bytes, length);
    if (FAILED(stream.buffer->Unlock())) {
        // After a failed unlock the contents are unknown, so the buffer is dropped and the next
        // Append creates another.
        stream.Release();
        return {};
    }
    stream.used = offset + length;
    return {offset, true};
}

InstancedQuad& InstancedQuad::Instance() {
    static InstancedQuad quad;
    return quad;
}

bool InstancedQuad::Create(IDirect3DDevice9* device) {
    Release();
    D3DCAPS9 caps{};
    if (!device || FAILED(device->GetDeviceCaps(&caps)) || caps.VertexShaderVersion < D3DVS_VERSION(3, 0))
        return true;
    InstancedQuad& quad = Instance();
    bool ok = MakeDeclaration(device, false, &quad.declaration);
    // The packed declaration is optional: if it cannot be made its pointer stays null and the rest
    // is still built.
    if (ok && (caps.DeclTypes & D3DDTCAPS_UBYTE4N) &&
        !MakeDeclaration(device, true, &quad.packedColourDeclaration))
        ReleaseQuadObject(quad.packedColourDeclaration);
    ok = ok &&
         SUCCEEDED(device->CreateVertexBuffer(sizeof QuadCorners, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                              &quad.corners, nullptr)) &&
         FillWhole(quad.corners, QuadCorners, sizeof QuadCorners) &&
         SUCCEEDED(device->CreateIndexBuffer(sizeof QuadIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                             D3DPOOL_MANAGED, &quad.indices, nullptr)) &&
         FillWhole(quad.indices, QuadIndices, sizeof QuadIndices);
    // The device is set only after the other objects exist, so a non-null device means that the
    // plain declaration, corners and indices are all there.
    if (ok)
        quad.device = device;
    else
        Release();
    return true;
}

void InstancedQuad::Release() {
    InstancedQuad& quad = Instance();
    quad.device = nullptr;
    ReleaseQuadObject(quad.declaration);
    ReleaseQuadObject(quad.packedColourDeclaration);
    ReleaseQuadObject(quad.corners);
    ReleaseQuadObject(quad.indices);
    // Both streams live in the default pool, which Direct3D wants released before a device reset,
    // unlike the managed corners and indices.
    quad.instances.Release();
    quad.colours.Release();
}

} // namespace Engine::Render::DX9
