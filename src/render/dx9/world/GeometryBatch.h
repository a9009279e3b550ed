// The triangle list of a lit draw: indexed geometry (separate position and uv indices, optional normals
// and colours) expanded into 36-byte vertices for DrawPrimitiveUP. The source ranges of the last
// expansion are kept, so the same geometry drawn again is compared instead of expanded again. Large
// quad lists are recognised and left unexpanded for the instanced path. One batch lives in the renderer
// object; its vectors grow and are reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Render::DX9 {

// Caller-owned arrays of one draw.
struct GeometryDescription {
    const float* positions = nullptr; // 3 floats a vertex
    std::uint32_t vertexCount = 0;
    const std::uint16_t* positionIndices = nullptr;
    std::uint64_t firstIndex = 0;
    std::uint64_t indexCount = 0;
    const float* normals = nullptr; // 3 floats a vertex, or none
    const float* uvs = nullptr;     // 2 floats a uv, or none
    std::uint32_t uvCount = 0;
    const std::uint16_t* uvIndices = nullptr;
    bool uvsShareIndices = false;
};

struct VertexColourSource {
    const std::uint32_t* colours = nullptr;
    std::uint32_t count = 0;
    std::uint32_t order = 0; // 1: exchange red and blue of array colours
    std::uint32_t defaultColour = 0;
    bool xorHalf = false; // colour XOR 0x808080 after the order step
    bool alphaOverride = false;
    std::uint8_t alpha = 0;

    std::uint32_t ColourAt(std::uint32_t index) const;
};

// Position, normal, colour, uv: vertex format 9.
struct BatchVertex {
    float position[3];
    float normal[3];
    std::uint32_t colour;
    float uv[2];
};
static_assert(sizeof(BatchVertex) == 36);

// Per-quad instance records (80 bytes a quad) with their colours, registered by the quad list's owner.
// serial (from NextQuadSerial, 0 for none) tells lists in the same storage apart: an upload is reused only
// for the same serial.
struct QuadListData {
    const void* records = nullptr;
    std::uint32_t quadCount = 0;
    const std::uint32_t* colours = nullptr;
    std::uint64_t serial = 0;
};

class GeometryBatch {
public:
    enum PrepareResult : std::uint8_t { Nothing = 0, Ready = 1 };

    // Readies the list for a draw. Not enabled (a draw through a device mesh): the list is emptied, Ready.
    // Nothing when positions or indices are missing or fewer than 3 indices are given.
    std::uint8_t Prepare(bool enabled, const GeometryDescription& geometry,
                         const VertexColourSource& colours);
    // Expands the geometry now; true when the list has more than 2 vertices.
    bool Expand(const GeometryDescription& geometry, const VertexColourSource& colours);
    // The pass list: each drawn vertex with its expanded colour and its uv through the transform
    // (rows (a, b), (c, d), (e, f); none: as is).
    void ExpandForPasses(const GeometryDescription& geometry, const float* uvTransform);
    // The expanded list, expanding a recorded quad list first.
    const std::vector<BatchVertex>& Vertices();
    const std::vector<BatchVertex>& PassVertices() const { return passes_; }

    // Whether the last expansion may be reused (the per-object draw decides).
    void SetCacheEnabled(bool enabled) { cacheEnabled_ = enabled; }

    void RegisterQuads(const QuadListData& quads) { quads_ = quads; }
    const QuadListData& RegisteredQuads() const { return quads_; }
    // The serial of the next registered list: the last one + 1.
    std::uint64_t NextQuadSerial() { return ++quadSerial_; }
    bool QuadListRecorded() const { return quadListRecorded_; }
    const QuadListData& RecordedQuads() const { return recordedQuads_; }
    const GeometryDescription& RecordedGeometry() const { return recordedGeometry_; }
    const VertexColourSource& RecordedColours() const { return recordedColours_; }

    // Scratch storage of a draw's own vertex lists, emptied by every Prepare.
    std::vector<std::uint8_t>& Scratch() { return scratch_; }
    std::vector<std::uint32_t>& ColourScratch() { return colourScratch_; }

    // Source bytes of a description (positions, normals, uvs, both index ranges, colours).
    static std::size_t SourceBytes(const GeometryDescription& geometry, const VertexColourSource& colours);

private:
    bool MatchesCopy(const GeometryDescription& geometry, const VertexColourSource& colours) const;
    void StoreCopy(const GeometryDescription& geometry, const VertexColourSource& colours);

    std::vector<std::uint8_t> copyPositions_, copyNormals_, copyUvs_, copyPositionIndices_, copyUvIndices_,
        copyColours_;
    GeometryDescription copyGeometry_;
    VertexColourSource copyColourSource_;
    bool copyValid_ = false;
    bool cacheEnabled_ = false;

    QuadListData quads_;
    std::uint64_t quadSerial_ = 0;
    bool quadListRecorded_ = false;
    GeometryDescription recordedGeometry_;
    VertexColourSource recordedColours_;
    QuadListData recordedQuads_;
    bool expansionPending_ = false;

    std::vector<BatchVertex> vertices_;
    std::vector<BatchVertex> passes_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint32_t> colourScratch_;
};

} // namespace Engine::Render::DX9
