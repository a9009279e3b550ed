// The mesh of a planar sweep slot (slot kind 1): a square gauge centred on its rectangle's corner point,
// swept by |value| of a full turn from the middle of its top edge (b = +1), counter-clockwise in the
// gauge's unit square for a positive value and mirrored for a negative one. Twin gauges hand the second
// gauge of a pair to the renderers' clipping.
#pragma once

#include <cstdint>
#include <vector>

namespace vur::ziz {

// tan of a fraction of a turn, the angle taken in double precision with 2 pi as a float and narrowed to
// float before its tangent: the sweeps' edge points.
float TanOfGaugeTurn(double fraction);

struct NodeSweepGauge {
    std::vector<float> positions;      // x, y, z per vertex
    std::vector<float> uvs;            // u, v per vertex
    std::vector<std::uint16_t> indices; // three per triangle
    float cx = 0.0f, cy = 0.0f, w = 0.0f, h = 0.0f;
    float depth = 1.0f;
    float value = 0.0f;        // clamped to -1..1
    std::uint32_t twinMode = 0; // 0 none, 1 first of a twin pair, 2 second

    // The gauge of the value (no vertices for 0): centre, start point, the octant corners passed, and for
    // a gauge that is not full (|value| below 0.999) two points on the edge where the sweep ends.
    static NodeSweepGauge Build(float cx, float cy, float w, float h, float z, float value,
                                std::uint32_t twinMode);
    // Appends the vertex at (a, b) of the gauge's unit square.
    void AddVertex(float a, float b);
    // Appends the edge point at fraction t of a turn in octant k, for sweep direction s.
    void AddEdgePoint(double t, int k, float s);

    std::size_t VertexCount() const { return positions.size() / 3; }
};

// The second twin gauge cut at the middle of its image with a soft edge towards the first: triangles with
// three vertices of their own, colours 0xAARRGGBB.
struct NodeClipMesh {
    // A vertex while clipping: position, UV and the four colour bytes as numbers (byte 0 first).
    struct Vertex {
        float x = 0, y = 0, z = 0, u = 0, v = 0;
        float colour[4] = {};
    };
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> colours;

    // Appends the triangle unless its doubled area in x and y is below 1e-7; colour numbers are rounded
    // half away from zero and clamped to bytes.
    static void AddTriangle(NodeClipMesh& mesh, const Vertex& a, const Vertex& b, const Vertex& c);
};

// One draw of a slot: triangles (three indices each) whose corner k takes positions[positionIndices[k]],
// uvs[uvIndices[k]] and colours[positionIndices[k]] (0xAARRGGBB), drawn with image `image` of the owner's
// visual list.
struct NodeSlotBatch {
    std::int32_t image = -1;
    std::vector<std::uint16_t> positionIndices;
    std::vector<std::uint16_t> uvIndices;
    std::vector<std::uint32_t> colours;
};

// A slot's geometry: positions and UV entries indexed apart, the batches in drawing order, and for the
// second gauge of a twin pair its gauge for the renderers' clipping.
struct NodeSlotGeometry {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> uvs;       // u, v per entry
    std::vector<NodeSlotBatch> batches;
    bool hasGauge = false;
    NodeSweepGauge gauge;

    // What a renderer checks before drawing a batch: at least three positions and UV entries, at least
    // three indices in lists of one length, a colour per position and no index past its list.
    bool Drawable(const NodeSlotBatch& batch) const;
};

} // namespace vur::ziz
