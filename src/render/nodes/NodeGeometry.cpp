/*
 * Turns the item lists of billboard, ribbon and wedge nodes into vertex, texture, index and colour
 * lists. Each generator clears the scratch geometry, fills it and hands its lists to the output
 * through Finish, which does nothing when both are the same object. The quad types go through
 * QuadWriter, while the wedges append triangles themselves. The Append functions add one quad at a
 * time to a geometry that may already hold others.
 */
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;

// The unit-quad texture coordinates and the two index patterns, built once.
struct QuadPatterns {
    std::array<float, 8> uvs{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    std::array<std::uint16_t, 6> centred{0, 1, 2, 2, 3, 0};
    std::array<std::uint16_t, 6> span{0, 1, 2, 0, 2, 3};
};

const QuadPatterns& Patterns() {
    static const QuadPatterns patterns;
    return patterns;
}

// The pointer is passed by reference and moves on by three floats, so successive calls fill
// successive vertices; the caller must have made the room.
void PutVertex(float*& out, const Vec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out += 3;
}

// Four corners, the unit UVs and the index pattern offset by the vertex count before them.
void PutQuad(NodeGeometry& g, const Vec3 (&corners)[4], const std::array<std::uint16_t, 6>& pattern) {
    // Read before the positions grow, so it counts the vertices already there. Indices are 16 bits
    // wide, which covers 65536 vertices or 16384 quads in one geometry.
    const auto m = static_cast<std::uint16_t>(g.VertexCount());
    const std::size_t p = g.positions.size();
    g.positions.resize(p + 12);
    float* out = g.positions.data() + p;
    for (const Vec3& c : corners)
        PutVertex(out, c);
    g.uvs.insert(g.uvs.end(), Patterns().uvs.begin(), Patterns().uvs.end());
    const std::size_t i = g.indices.size();
    g.indices.resize(i + 6);
    for (std::size_t k = 0; k < 6; ++k)
        g.indices[i + k] = static_cast<std::uint16_t>(m + pattern[k]);
}

void PutColour(NodeGeometry& g, std::uint32_t colour, int count) {
    g.colours.insert(g.colours.end(), static_cast<std::size_t>(count), colour);
}

// Room for quads (or triangles when corners is 3) in every list that is filled.
void ReserveItems(NodeGeometry& g, std::size_t items, std::size_t corners, bool coloured) {
    // A quad of 4 corners gives 2 triangles and a corner count of 3 gives 1.
    const std::size_t triangles = corners - 2;
    g.positions.reserve(items * corners * 3);
    g.uvs.reserve(items * corners * 2);
    g.indices.reserve(items * triangles * 3);
    if (coloured)
        g.colours.reserve(items * corners);
}

// Writes whole quads straight into lists sized once for all of them, then cuts the lists to the quads
// written: the hot item generators' path.
class QuadWriter {
public:
    // Writing starts at the front of the lists, so the geometry should hold nothing worth keeping.
    // The quads argument is an upper limit on the calls to Quad, which does no bounds check of its
    // own.
    QuadWriter(NodeGeometry& g, std::size_t quads, bool coloured) : g_(g), coloured_(coloured) {
        g.positions.resize(quads * 12);
        g.uvs.resize(quads * 8);
        g.indices.resize(quads * 6);
        if (coloured)
            g.colours.resize(quads * 4);
    }
    // Removes the room of skipped items: with 5 quads planned and 3 written, the positions shrink
    // from 60 floats to 36 and the indices from 30 to 18.
    ~QuadWriter() {
        g_.positions.resize(written_ * 12);
        g_.uvs.resize(written_ * 8);
        g_.indices.resize(written_ * 6);
        if (coloured_)
            g_.colours.resize(written_ * 4);
    }
    // A copy would keep its own count and cut the same lists a second time.
    QuadWriter(const QuadWriter&) = delete;
    QuadWriter& operator=(const QuadWriter&) = delete;

    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
              const std::array<std::uint16_t, 6>& pattern, std::uint32_t colour) {
        float* p = g_.positions.data() + written_ * 12;
        PutVertex(p, a);
        PutVertex(p, b);
        PutVertex(p, c);
        PutVertex(p, d);
        std::memcpy(g_.uvs.data() + written_ * 8, Patterns().uvs.data(), 8 * sizeof(float));
        std::uint16_t* x = g_.indices.data() + written_ * 6;
        const auto m = static_cast<std::uint16_t>(written_ * 4);
        for (std::size_t k = 0; k < 6; ++k)
            x[k] = static_cast<std::uint16_t>(m + pattern[k]);
        if (coloured_) {
            std::uint32_t* c4 = g_.colours.data() + written_ * 4;
            c4[0] = c4[1] = c4[2] = c4[3] = colour;
        }
        ++written_;
    }
    // Here a and b are full edges and p is the centre. With p at the origin, a = (2, 0, 0) and b =
    // (0, 2, 0), the corners run (-1, 1), (1, 1), (1, -1), (-1, -1).
    void Centred(const Vec3& p, const Vec3& a, const Vec3& b, std::uint32_t colour) {
        const Vec3 first = p - a * 0.5f + b * 0.5f;
        const Vec3 second = first + a;
        const Vec3 third = second - b;
        Quad(first, second, third, third - a, Patterns().centred, colour);
    }
    // Here s is half a side: unit axes and s = 1 give a quad 2 units wide. An item size therefore
    // means half the width in types 13 and 22, but the full width in type 6.
    void Span(const Vec3& c, float s, const Vec3& x, const Vec3& y, std::uint32_t colour) {
        Quad(c + (x + y) * s, c + (x - y) * s, c + (-x - y) * s, c + (-x + y) * s, Patterns().span, colour);
    }

private:
    NodeGeometry& g_;
    bool coloured_;
    std::size_t written_ = 0;
};

NodeGeometry& Finish(NodeGeometry& out, NodeGeometry& scratch) {
    if (&out == &scratch)
        return out;
    return NodeGeometry::MoveFrom(out, scratch);
}

// For two perpendicular vectors of equal length and k near 0.7071, the result lies halfway between
// them and keeps their length.
Vec3 Turned(const Vec3& a, const Vec3& b, double k) {
    return {static_cast<float>((static_cast<double>(a.x) + b.x) * k),
            static_cast<float>((static_cast<double>(a.y) + b.y) * k),
            static_cast<float>((static_cast<double>(a.z) + b.z) * k)};
}

} // namespace

// The lists change hands without copying their elements and the source's lists are left empty; its
// flag is copied but not reset.
NodeGeometry& NodeGeometry::MoveFrom(NodeGeometry& out, NodeGeometry& source) {
    if (&out == &source)
        return out;
    out.positions = std::exchange(source.positions, {});
    out.uvs = std::exchange(source.uvs, {});
    out.indices = std::exchange(source.indices, {});
    out.colours = std::exchange(source.colours, {});
    out.uvIndices = std::exchange(source.uvIndices, {});
    out.normals = std::exchange(source.normals, {});
    out.flag = source.flag;
    return out;
}

// Clearing a vector keeps its capacity, so a geometry that is refilled can reuse its storage.
void NodeGeometry::Clear(NodeGeometry& g) {
    g.positions.clear();
    g.uvs.clear();
    g.indices.clear();
    g.colours.clear();
    g.uvIndices.clear();
    g.normals.clear();
    g.flag = 0;
}

RenderManagerNode::TurnTable RenderManagerNode::BuildTurnTable(const Vec3& r, const Vec3& u) {
    constexpr double s = 0.70710677f;
    const Vec3 nr = -r;
    const Vec3 nu = -u;
    // Entries 0 to 7 are the x axis turned in steps of 45 degrees from r towards u. Entries 8 to
    // 15 are the matching y axes, a quarter turn further, so entry d + 8 equals entry (d + 2) & 7.
    return {r, Turned(r, u, s), u, Turned(u, nr, s), nr, Turned(nr, nu, s), nu, Turned(r, nu, s),
            u, Turned(u, nr, s), nr, Turned(nr, nu, s), nu, Turned(r, nu, s), r, Turned(r, u, s)};
}

void RenderManagerNode::AppendCenteredQuad(Geometry& g, const Vec3& p, const Vec3& a, const Vec3& b,
                                           std::uint32_t colour) {
    Vec3 corners[4];
    corners[0] = p - a * 0.5f + b * 0.5f;
    corners[1] = corners[0] + a;
    corners[2] = corners[1] - b;
    corners[3] = corners[2] - a;
    PutQuad(g, corners, Patterns().centred);
    PutColour(g, colour, 4);
}

// Adds no colours, unlike the centred version, so the colour list does not grow with the vertices.
void RenderManagerNode::AppendSpanQuad(Geometry& g, const Vec3& c, float s, const Vec3& x, const Vec3& y) {
    const Vec3 corners[4] = {c + (x + y) * s, c + (x - y) * s, c + (-x - y) * s, c + (-x + y) * s};
    PutQuad(g, corners, Patterns().span);
}

NodeGeometry& RenderManagerNode::BuildGeometryType6(Geometry& out, const Type6Params& b, const Vec3& right,
                                                    const Vec3& up, Geometry&& scratch) {
    Geometry::Clear(scratch);
    {
        // The inner block ends the writer before Finish runs. Its destructor trims scratch, and
        // once the lists had been moved away it would resize the emptied ones and leave the output
        // untrimmed. The other writers below are scoped for the same reason.
        QuadWriter quads(scratch, b.items.size(), true);
        for (const BillboardItem& item : b.items)
            quads.Centred(item.position, right * item.size, up * item.size, item.colour);
    }
    return Finish(out, scratch);
}

NodeGeometry& RenderManagerNode::BuildGeometryType13(Geometry& out, const Type13Params& b, const Vec3& right,
                                                     const Vec3& up, Geometry&& scratch) {
    Geometry::Clear(scratch);
    const TurnTable table = BuildTurnTable(right, up);
    // A count of -1 draws nothing, and a count of 12 with 10 particles is cut to 10.
    const std::size_t active =
        static_cast<std::size_t>(std::clamp<std::int64_t>(b.activeCount, 0, static_cast<std::int64_t>(b.particles.size())));
    std::size_t drawn = 0;
    // A particle that is not enabled still counts while its colour is nonzero. This test and the
    // one in the loop below must agree, because the writer has room for exactly this many quads.
    for (std::size_t i = 0; i < active; ++i)
        drawn += (b.particles[i].enabled || b.particles[i].colour) ? 1 : 0;
    {
        QuadWriter quads(scratch, drawn, true);
        for (std::size_t i = 0; i < active; ++i) {
            const TurnedBillboardItem& p = b.particles[i];
            if (!p.enabled && !p.colour)
                continue;
            // The mask wraps the direction to the table's eight steps: 9 becomes 1, a turn of 45
            // degrees.
            const std::size_t d = p.direction & 7u;
            quads.Span(p.position, p.size, table[d], table[d + 8], p.colour);
        }
    }
    return Finish(out, scratch);
}

NodeGeometry& RenderManagerNode::BuildGeometryType22(Geometry& out, const Type22Params& b, const Vec3& right,
                                                     const Vec3& up, Geometry&& scratch) {
    Geometry::Clear(scratch);
    std::size_t drawn = 0;
    for (const SizedBillboardItem& p : b.particles)
        drawn += p.enabled ? 1 : 0;
    {
        // Sized from the count of enabled particles above, and without colours, so the 0 passed to
        // Span is never stored.
        QuadWriter quads(scratch, drawn, false);
        for (const SizedBillboardItem& p : b.particles)
            if (p.enabled)
                quads.Span(p.position, p.size, right, up, 0);
    }
    return Finish(out, scratch);
}

NodeGeometry& RenderManagerNode::BuildGeometryType20(Geometry& out, const Type20Params& b, Geometry&& scratch) {
    Geometry::Clear(scratch);
    {
        QuadWriter quads(scratch, b.items.size(), true);
        for (const OrientedQuadItem& item : b.items) {
            const Vec3 a = item.axisV * item.size;
            // The cross product gives the second edge, perpendicular to both axisU and the first.
            // With perpendicular unit axes the quad is a square of side size that faces along
            // axisU.
            quads.Centred(item.centre, a, Engine::Math::Cross(item.axisU, a), item.colour);
        }
    }
    return Finish(out, scratch);
}

NodeGeometry& RenderManagerNode::BuildGeometryType9(Geometry& out, const Type9Params& b, const Vec3& eye,
                                                    Geometry&& scratch) {
    Geometry::Clear(scratch);
    {
        QuadWriter quads(scratch, b.segments.size(), true);
        for (const RibbonItem& item : b.segments) {
            // Perpendicular both to the segment and to the line from the eye to its end, which
            // turns the ribbon's flat side to the viewer.
            const Vec3 n = Engine::Math::Cross(item.end - item.start, item.end - eye);
            const float length = Engine::Math::Length3(n);
            // The length is 0 when the segment has no extent or points straight at the eye, and no
            // side direction exists then. The negated comparisons reject NaN as well.
            if (!(length > 0.0f) || !std::isfinite(length) || !(item.width > 0.0f))
                continue;
            // Scales n to half the width: for width 4 and length 8 the factor is 4 * 0.5 / 8 =
            // 0.25, so w is 2 long and the ribbon 4 wide.
            const Vec3 w = n * (item.width * 0.5f / length);
            quads.Quad(item.start + w, item.end + w, item.end - w, item.start - w, Patterns().centred, item.colour);
        }
    }
    return Finish(out, scratch);
}

NodeGeometry& RenderManagerNode::BuildGeometryType10(Geometry& out, const Type10Params& b, Geometry&& scratch) {
    Geometry::Clear(scratch);
    // Reserves without resizing, since wedges without a usable direction are skipped and the lists
    // then need no trimming.
    ReserveItems(scratch, b.items.size(), 3, true);
    for (const WedgeItem& item : b.items) {
        const float length = Engine::Math::Length3(item.direction);
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        // The direction is reversed and scaled to the item's length. For direction (0, 2, 0),
        // length 10 and width 0.5, s is (0, -10, 0) and q is (-5, 0, 0), so the corners lie at
        // (-5, 5), (-5, -5) and (0, -5) from the point. The width is thus a share of the length,
        // and q always lies in the xy plane.
        const Vec3 s = item.direction * (-item.length / length);
        const Vec3 q{s.y * item.width, -s.x * item.width, 0.0f};
        const Vec3 first = item.point - s * 0.5f + q;
        const Vec3 second = first + s;
        const Vec3 third = second - q;
        // Taken before this wedge's vertices are added, so that the three indices start at its
        // first corner.
        const auto m = static_cast<std::uint16_t>(scratch.VertexCount());
        for (const Vec3& v : {first, second, third})
            scratch.positions.insert(scratch.positions.end(), {v.x, v.y, v.z});
        scratch.uvs.insert(scratch.uvs.end(), {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f});
        scratch.indices.insert(scratch.indices.end(),
                               {m, static_cast<std::uint16_t>(m + 1), static_cast<std::uint16_t>(m + 2)});
        PutColour(scratch, item.colour, 3);
    }
    return Finish(out, scratch);
}

} // namespace vur::ziz
