// One deferred emissive draw: the device state captured when the draw was issued, its vertices (and
// indices) copied into buffers of its own, and the draw's parameters. Records are pooled
// (StateBlockPool.h) and reused from frame to frame.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::DX9 {

struct DeferredDrawRecord {
    // D3DSBT_ALL, owned; null until the first capture and after a replay that failed.
    IDirect3DStateBlock9* stateBlock = nullptr;
    // Streams 0 and 1 (owned) and their capacities in bytes.
    IDirect3DVertexBuffer9* vertexBuffers[2] = {};
    std::uint32_t vertexCapacity[2] = {};
    bool streamValid[2] = {};
    std::uint32_t streamOffset[2] = {};
    std::uint32_t streamStride[2] = {};
    // D3DFMT_INDEX16, owned, and its capacity in bytes.
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::uint32_t indexCapacity = 0;
    // Non-empty for a draw replayed from user memory.
    std::vector<std::uint8_t> userVertices;
    std::uint32_t userStride = 0;
    // The indexed draw's parameters (the primitive count also for the user-memory draw).
    std::int32_t baseVertexIndex = 0;
    std::uint32_t minVertexIndex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t primitiveCount = 0;
    bool inUse = false;
    // The outcome of the last replay that included the record.
    bool drawn = false;
    // Acquired since the outermost queue began.
    bool touched = false;
};

using DeferredDrawReleaser = void (*)(DeferredDrawRecord* record);

struct DeferredDrawEntry {
    DeferredDrawReleaser releaser = nullptr;
    DeferredDrawRecord* record = nullptr;
};

} // namespace Engine::Render::DX9
