/*
 * Cuts a gauge's mesh at a texture column just left of the middle, keeps the left part and
 * continues the cut with strips that fade to transparent. ClipSlotLayer finds the texture's width,
 * on which the cut depends, and ClipTwinGauge clips the triangles one by one in UV space. The
 * pieces go out through NodeClipMesh::AddTriangle, which shares no vertices between triangles.
 */
#include "render/nodes/RenderManagerNode.h"
#include "render/nodes/SlotLayerClip.h"

#include "resources/textures/TextureStore.h"

#include <cmath>

namespace vur::ziz {

namespace {

using ClipVertex = NodeClipMesh::Vertex;

ClipVertex GaugeVertex(const NodeSweepGauge& g, const std::vector<std::uint32_t>& colours, std::uint16_t i) {
    ClipVertex v;
    v.x = g.positions[3u * i];
    v.y = g.positions[3u * i + 1];
    v.z = g.positions[3u * i + 2];
    v.u = g.uvs[2u * i];
    v.v = g.uvs[2u * i + 1];
    for (int k = 0; k < 4; ++k)
        v.colour[k] = static_cast<float>(colours[i] >> (8 * k) & 0xFFu);
    return v;
}

// The callers' edge has one end at or left of e and the other right of it, so the division is
// never by zero. x and u are set rather than interpolated: the soft-edge test compares u with e
// exactly, and rounding would make it miss cut edges.
ClipVertex CrossingAt(const ClipVertex& a, const ClipVertex& b, float e, float xCut) {
    const float t = (e - a.u) / (b.u - a.u);
    ClipVertex c;
    c.x = xCut;
    c.u = e;
    c.y = a.y + (b.y - a.y) * t;
    c.z = a.z + (b.z - a.z) * t;
    c.v = a.v + (b.v - a.v) * t;
    for (int k = 0; k < 4; ++k)
        c.colour[k] = a.colour[k] + (b.colour[k] - a.colour[k]) * t;
    return c;
}

// The end of a soft-edge strip at fraction l of the way from the cut to the edge's end.
ClipVertex SoftEdgeAt(ClipVertex p, float l, float xCut, float xEnd) {
    p.x = xCut + (xEnd - xCut) * l;
    // Alpha (byte 3) falls along a smooth curve: the factor is 1 at l = 0, 0.84375 at 0.25, 0.5 at
    // 0.5 and 0 at 1. u stays at the cut, so the strip repeats that one texture column.
    p.colour[3] *= 1.0f - (3.0f - 2.0f * l) * l * l;
    return p;
}

std::uint32_t PackColourNumber(float n) {
    const float r = std::round(n);
    // The clamp must come before the cast, as converting a float outside the integer's range is
    // undefined. NaN fails both comparisons and gives 0.
    return static_cast<std::uint32_t>(r > 255.0f ? 255.0f : r > 0.0f ? r : 0.0f);
}

} // namespace

void NodeClipMesh::AddTriangle(NodeClipMesh& mesh, const Vertex& a, const Vertex& b, const Vertex& c) {
    if (std::fabs((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) < 1e-7f)
        return;
    for (const Vertex* v : {&a, &b, &c}) {
        // The colour count is the number of vertices finished so far, so the colour has to be
        // pushed last.
        mesh.indices.push_back(static_cast<std::uint16_t>(mesh.colours.size()));
        mesh.positions.insert(mesh.positions.end(), {v->x, v->y, v->z});
        mesh.uvs.insert(mesh.uvs.end(), {v->u, v->v});
        std::uint32_t packed = 0;
        for (int k = 0; k < 4; ++k)
            packed |= PackColourNumber(v->colour[k]) << (8 * k);
        mesh.colours.push_back(packed);
    }
}

RenderManagerNode::ClipMesh RenderManagerNode::ClipTwinGauge(const SweepGauge& gauge,
                                                             const std::vector<std::uint32_t>& colours,
                                                             std::uint32_t texelWidth) {
    ClipMesh mesh;
    const std::size_t vertices = gauge.VertexCount();
    // An unresolved texture arrives as width 0 and gives an empty mesh, as does a colour list that
    // does not match the vertices one to one.
    if (texelWidth < 2 || vertices != colours.size() || gauge.uvs.size() < 2 * vertices)
        return mesh;
    // The cut lies half a texel left of the middle: 64 texels give e = 0.4921875, the centre of
    // column 31 counted from 0. xCut is the same place in x, since a gauge's x is cx + w * (u -
    // 0.5); xEnd corresponds to u = 0.625.
    const float e = 0.5f - 0.5f / static_cast<float>(texelWidth);
    const float xCut = gauge.cx + gauge.w * (e - 0.5f);
    const float xEnd = gauge.cx + gauge.w * 0.125f;
    // Room for ten triangles per input triangle: two from the clipped polygon and eight from the
    // four soft-edge steps along one cut edge.
    mesh.positions.reserve(gauge.indices.size() * 10 * 3);
    mesh.uvs.reserve(gauge.indices.size() * 10 * 2);
    mesh.colours.reserve(gauge.indices.size() * 10);
    mesh.indices.reserve(gauge.indices.size() * 10);
    for (std::size_t t = 0; t + 3 <= gauge.indices.size(); t += 3) {
        const std::uint16_t* tri = gauge.indices.data() + t;
        if (tri[0] >= vertices || tri[1] >= vertices || tri[2] >= vertices)
            continue;
        const ClipVertex in[3] = {GaugeVertex(gauge, colours, tri[0]), GaugeVertex(gauge, colours, tri[1]),
                                  GaugeVertex(gauge, colours, tri[2])};
        ClipVertex poly[6];
        int n = 0;
        // Walks the triangle's edges starting with the one from the last corner to the first. A
        // crossing is added before the corner it leads to, which keeps the polygon in the
        // triangle's winding. One cut leaves at most four corners.
        const ClipVertex* previous = &in[2];
        for (const ClipVertex& current : in) {
            const bool previousIn = previous->u <= e;
            const bool currentIn = current.u <= e;
            if (previousIn != currentIn)
                poly[n++] = CrossingAt(*previous, current, e, xCut);
            if (currentIn)
                poly[n++] = current;
            previous = &current;
        }
        if (n < 3)
            continue;
        for (int k = 1; k + 1 < n; ++k)
            NodeClipMesh::AddTriangle(mesh, poly[0], poly[k], poly[k + 1]);
        for (int k = 0; k < n; ++k) {
            const ClipVertex& p = poly[k];
            const ClipVertex& q = poly[(k + 1) % n];
            // Only an edge lying on the cut gets a soft edge; one without height would give empty
            // strips.
            if (p.u != e || q.u != e || p.y == q.y)
                continue;
            for (int s = 0; s < 4; ++s) {
                const float l0 = static_cast<float>(s) / 4.0f;
                const float l1 = static_cast<float>(s + 1) / 4.0f;
                const ClipVertex p0 = SoftEdgeAt(p, l0, xCut, xEnd), p1 = SoftEdgeAt(p, l1, xCut, xEnd);
                const ClipVertex q0 = SoftEdgeAt(q, l0, xCut, xEnd), q1 = SoftEdgeAt(q, l1, xCut, xEnd);
                // The strip runs the shared edge from q to p, against the polygon's direction, so
                // both have the same winding.
                NodeClipMesh::AddTriangle(mesh, q0, p0, p1);
                NodeClipMesh::AddTriangle(mesh, q0, p1, q1);
            }
        }
    }
    return mesh;
}

// Returns false when there is nothing to draw from out. Without a gauge out is left as it was;
// otherwise it is replaced even if the result is empty.
bool ClipSlotLayer(const NodeSlotGeometry& slot, const NodeSlotBatch& batch, std::uint32_t textureKey,
                   NodeClipMesh& out) {
    if (!slot.hasGauge)
        return false;
    const Engine::Resource::Textures::Texture* texture =
        textureKey ? Engine::Resource::Textures::Resolve(textureKey) : nullptr;
    out = RenderManagerNode::ClipTwinGauge(slot.gauge, batch.colours, texture ? texture->width : 0);
    return !out.indices.empty();
}

} // namespace vur::ziz
