// Several small index ranges that share one vertex binding drawn as one indexed draw: their indices are
// concatenated into a dynamic index buffer kept per set of ranges (keyed by the first range's index
// pointer, at most 64 sets per device), so that a repeated set is drawn again after one comparison. A set
// that does not suit (one range, a range of more than 64 triangles, an index outside its range's vertex
// span, more than 32 KiB of indices, a failed buffer) is declined and the caller draws the ranges itself.
// Also the depth, alpha-test and cull state of a caster in the shadow-map pass.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine::Render::DX9 {

struct MergedIndexRange {
    const std::uint16_t* indices = nullptr;
    std::uint32_t triangles = 0;
    std::uint32_t lowestVertex = 0;
    std::uint32_t vertexCount = 0;
};

struct MergedIndexDraws {
    enum Result : int { Declined = 0, Drawn = 1, DrawFailed = 2 };
    static constexpr std::uint32_t MaxRangeTriangles = 64;
    static constexpr std::size_t MaxSets = 64;
    static constexpr std::uint32_t MaxIndexBytes = 32768;

    struct StoredRange {
        std::uint32_t triangles = 0;
        std::uint32_t lowestVertex = 0;
        std::uint32_t vertexCount = 0;
    };
    struct Entry {
        std::uint64_t key = 0;
        bool valid = false;
        IDirect3DIndexBuffer9* buffer = nullptr;
        std::uint32_t capacity = 0; // bytes
        std::vector<std::uint16_t> indices;
        std::vector<StoredRange> ranges;
    };

    IDirect3DDevice9* device = nullptr;
    std::uint32_t maxPrimitives = 0;
    std::unordered_map<std::uint64_t, Entry> entries;
    Entry* last = nullptr;

    MergedIndexDraws() = default;
    MergedIndexDraws(const MergedIndexDraws&) = delete;
    MergedIndexDraws& operator=(const MergedIndexDraws&) = delete;
    ~MergedIndexDraws() { Clear(); }

    // Declined, Drawn or DrawFailed (only the final draw call failing reports that).
    int Draw(const MergedIndexRange* ranges, std::uint32_t count, std::uint32_t vertexLimit);
    // Every entry's buffer released, the sets forgotten; the device and its primitive limit are set
    // again by device creation and reset.
    void Clear();
};

struct DepthPassState {
    std::uint8_t alphaTest = 0;
    std::uint8_t alphaReference = 0;
    std::uint32_t cullMode = D3DCULL_CCW;
};

// The caster's depth-pass render states in their fixed order through the state cache; false at the first
// that fails.
bool ApplyDepthPassState(const DepthPassState& state, IDirect3DDevice9* device);

} // namespace Engine::Render::DX9
