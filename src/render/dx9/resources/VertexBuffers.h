// The vertex and index buffers of the world drawing, each kept in memory as well as on the device so that
// a device reset can rebuild them without their users: static vertex and index buffers written once or
// rarely, and dynamic vertex buffers refilled every frame as a ring (a reservation that starts at vertex 0
// discards the device buffer, every later one appends without overwriting). Created and released through
// the renderer object (PcRenderContext); a buffer whose count drops to 0 waits for the end of the frame.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::DX9 {

struct IndexBuffer {
    IDirect3DIndexBuffer9* buffer = nullptr;
    std::vector<std::uint16_t> indices;
    std::uint32_t count = 0;
    bool dirty = true;
    std::int32_t references = 1;

    // Copies the CPU copy to the device when dirty.
    void Upload();
    // 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3 for each whole group of six; the number of quads.
    std::uint32_t FillQuadIndices();
};

struct StaticVertexBuffer {
    IDirect3DVertexBuffer9* buffer = nullptr;
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t stride = 0;
    std::uint32_t fvf = 0;
    bool dirty = true;
    std::int32_t references = 1;

    void Upload();
    void SetData(const void* data, std::uint32_t size);
};

struct DynamicVertexBuffer {
    IDirect3DVertexBuffer9* buffer = nullptr;
    std::vector<std::uint8_t> bytes;
    std::int32_t capacity = 0;
    std::uint32_t stride = 0;
    std::int32_t key = 0;
    bool dirty = true;
    std::int32_t references = 1;
    std::uint32_t lastStart = 0;   // first vertex of the last reservation
    std::uint32_t writeCursor = 0; // first free vertex
    std::uint32_t lastSize = 0;    // vertices of the last reservation

    // Copies the reserved range to the device (discarding at vertex 0, else appending) and moves the cursor.
    void Commit();
};

struct IndexGroup {
    std::int32_t indexCount = 0; // -1 once the group has its own index buffer
    std::uint32_t triangles = 0;
    std::uint64_t cacheValue = 0;
    std::uint8_t cacheByte = 0;
    IndexBuffer* indexBuffer = nullptr;
    std::vector<IndexGroup*> children;
    std::vector<std::vector<std::uint16_t>> extraArrays;
};

// Decrements a static buffer's count; at 0 it waits in the buffer owner's list until the frame ends.
std::int32_t ReleaseStaticVertexBuffer(StaticVertexBuffer* buffer);

} // namespace Engine::Render::DX9
