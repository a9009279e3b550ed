/*
 * Builds the meshes of beams, flares and single quads that are turned to face the camera. The
 * camera matrix is read by rows: 0 and 1 span the view plane, 2 gives the depth direction and 3
 * the eye. Beams take their width from a vector perpendicular to both the beam and the line of
 * sight, with a fallback when that vector vanishes. Most shapes fill the caller's geometry after
 * clearing it, so an early return leaves an empty mesh; flares instead return a list of batches,
 * one per sprite, because each carries its own frame.
 */
#include "core/math/FastTrig.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/PackedColor.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;
using Engine::Math::Transform::Value;

// Two triangles that share the diagonal from corner 0 to corner 2, so corners have to be given in
// order around the quad.
constexpr std::uint16_t QuadPattern[6] = {0, 1, 2, 2, 3, 0};
constexpr float UnitUvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

Vec3 Row(const Value& camera, int row) {
    return {camera.m[row][0], camera.m[row][1], camera.m[row][2]};
}

void ShapeVertex(NodeGeometry& g, const Vec3& v) {
    g.positions.insert(g.positions.end(), {v.x, v.y, v.z});
}

// One quad of four corners with the unit UVs, the quad pattern and one colour.
void ShapeQuad(NodeGeometry& g, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, std::uint32_t colour) {
    // Has to be read before the corners are appended, since it is the index of the first of them.
    const auto m = static_cast<std::uint16_t>(g.VertexCount());
    g.positions.reserve(g.positions.size() + 12);
    for (const Vec3* v : {&a, &b, &c, &d})
        ShapeVertex(g, *v);
    g.uvs.insert(g.uvs.end(), std::begin(UnitUvs), std::end(UnitUvs));
    for (std::uint16_t k : QuadPattern)
        g.indices.push_back(static_cast<std::uint16_t>(m + k));
    g.colours.insert(g.colours.end(), 4, colour);
}

// The side of a beam from S to T seen from the eye, halfWidth long; the fallback when the eye lies on it.
Vec3 SideOf(const Vec3& s, const Vec3& d, float dd, const Vec3& eye, float halfWidth, const Vec3& fallback) {
    Vec3 q = s;
    if (dd != 0.0f) {
        // The point of the segment nearest to the eye. For s at the origin, d = (10, 0, 0) and the
        // eye at (5, 0, -2), t is 50 / 100 = 0.5 and q is (5, 0, 0); the cross product is (0, -20,
        // 0), which a halfWidth of 3 turns into (0, -3, 0).
        const float t = Engine::Math::Dot(d, eye - s) / dd;
        q = t < 0.0f ? s : t > 1.0f ? s + d : s + d * t;
    }
    const Vec3 w = Engine::Math::Cross(d, q - eye);
    // This holds when the beam has no length and when the eye is on its line, even beyond its
    // ends. Without the test the scaling below would divide by zero.
    if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f)
        return fallback * halfWidth;
    return w * (halfWidth / Engine::Math::Length3(w));
}

} // namespace

// Callers pass d as pointB minus pointA and dd as its squared length, so that both are computed
// once.
Vec3 RenderManagerNode::BeamSideVector(const Type1Params& beam, const Vec3& d, float dd, const Value& camera) {
    return SideOf(beam.pointA, d, dd, Row(camera, 3), beam.halfWidth, beam.fallbackSide);
}

NodeGeometry& RenderManagerNode::BuildCappedBeam(Geometry& out, const Type1Params& beam, const Value& camera) {
    Geometry::Clear(out);
    const Vec3 s = beam.pointA;
    const Vec3 t = beam.pointB;
    const Vec3 d = t - s;
    // The unit vector below divides by the length, so a beam without length has to stop here.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
        return out;
    const float dd = Engine::Math::Dot(d, d);
    const Vec3 w = BeamSideVector(beam, d, dd, camera);
    const float length = std::sqrt(dd);
    float b = beam.capLength;
    float m = length - 2.0f * b;
    // Caps that do not fit are shortened until they meet in the middle. Length 10 with caps of 3
    // leaves a body of 4; length 4 would leave -2, so the body becomes 0 and each cap 2.
    if (m < 0.0f) {
        m = 0.0f;
        b = length * 0.5f;
    }
    const Vec3 u = d * (1.0f / length);
    // Vertices 0 to 3 bound the body and 4 to 7 are the outer ends; the caps share the body's
    // vertices.
    const Vec3 vertices[8] = {s + u * b + w, s + u * b - w, t - u * b - w, t - u * b + w, s + w, s - w, t - w, t + w};
    for (const Vec3& v : vertices)
        ShapeVertex(out, v);
    // The texture repeats by distance, once per 10 units, with u = 0 where the first cap meets the
    // body. For length 10 and caps of 3, u runs from -0.3 through 0 and 0.4 to 0.7.
    const float mu = m / 10.0f;
    const float bu = b / 10.0f;
    out.uvs = {0.0f, 0.0f, 0.0f, 1.0f, mu, 1.0f, mu, 0.0f, -bu, 0.0f, -bu, 1.0f, mu + bu, 1.0f, mu + bu, 0.0f};
    out.indices = {0, 1, 2, 2, 3, 0, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3};
    // Only the top byte is cleared, so the ends fade out without changing their colour channels.
    const std::uint32_t faded = beam.colour & 0x00FFFFFFu;
    out.colours = {beam.colour, beam.colour, beam.colour, beam.colour, faded, faded, faded, faded};
    return out;
}

NodeGeometry& RenderManagerNode::BuildGeometryType1(Geometry& out, const Type1Params& beam, const Value& camera) {
    if (beam.capLength > 0.0f)
        return BuildCappedBeam(out, beam, camera);
    Geometry::Clear(out);
    const Vec3 s = beam.pointA;
    const Vec3 t = beam.pointB;
    const Vec3 d = t - s;
    // No length check is needed here: a beam without length gets its side from the fallback and
    // ends up as a quad of no area.
    const Vec3 w = BeamSideVector(beam, d, Engine::Math::Dot(d, d), camera);
    for (const Vec3& v : {s + w, s - w, t - w, t + w})
        ShapeVertex(out, v);
    out.uvs = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    out.indices.assign(std::begin(QuadPattern), std::end(QuadPattern));
    out.colours.assign(4, beam.colour);
    return out;
}

RenderManagerNode::SegmentAt RenderManagerNode::ControlPointSegmentAt(const Type2Params& beam, float x) {
    const std::size_t n = beam.points.size();
    if (n == 0)
        return {0, x};
    std::size_t i = 0;
    while (i < n && x > beam.points[i].z)
        ++i;
    if (i == 0)
        return {0, x / beam.points[0].z};
    const float previous = beam.points[i - 1].z;
    if (i == n)
        return {i, (x - previous) / (1.0f - previous)};
    return {i, (x - previous) / (beam.points[i].z - previous)};
}

NodeGeometry& RenderManagerNode::BuildGeometryType2(Geometry& out, const Type2Params& beam, const Value& camera) {
    Geometry::Clear(out);
    const std::size_t n = beam.points.size();
    const Vec3 s = beam.pointA;
    const Vec3 t = beam.pointB;
    const Vec3 d = t - s;
    const Vec3 across = Engine::Math::Cross(d, beam.up);
    // A zero cross product means no length or a beam parallel to up, and then no normal exists to
    // offset the points along.
    if (n == 0 || beam.age > beam.duration || (across.x == 0.0f && across.y == 0.0f && across.z == 0.0f))
        return out;
    const Vec3 normal = Engine::Math::Normalize3(across);
    const Vec3 w = SideOf(s, d, Engine::Math::Dot(d, d), Row(camera, 3), beam.halfWidth, beam.up);
    // Pair 0 is the start, pairs 1 to n are the control points and pair n + 1 is the end.
    const std::size_t pairs = n + 2;
    out.positions.reserve(pairs * 6);
    out.colours.reserve(pairs * 2);
    ShapeVertex(out, s + w);
    ShapeVertex(out, s - w);
    for (const Vec3& p : beam.points) {
        // A point holds an angle in x, a radius in y and its place along the beam in z, so it lies
        // on a circle around the beam spanned by the normal and up.
        const Vec3 c = s + d * p.z + normal * (Engine::Math::FastCos(p.x) * p.y) +
                       beam.up * (Engine::Math::FastSin(p.x) * p.y);
        ShapeVertex(out, c + w);
        ShapeVertex(out, c - w);
    }
    ShapeVertex(out, t + w);
    ShapeVertex(out, t - w);
    out.colours.assign(pairs * 2, beam.colour);
    out.colours[0] = out.colours[1] = 0;
    out.colours[pairs * 2 - 2] = out.colours[pairs * 2 - 1] = 0;

    // A pair k moved towards pair k + 1 by f: both of its vertices.
    const auto pullPair = [&out](std::size_t k, float f) {
        float* a = out.positions.data() + k * 6;
        const float* b = a + 6;
        for (int c = 0; c < 6; ++c)
            a[c] = a[c] + (b[c] - a[c]) * f;
    };
    // Counted in triangles, two for each of the n + 1 segments.
    std::int64_t visible = 2 * static_cast<std::int64_t>(n) + 2;
    std::size_t first = 0;
    // While growing, the pair after the head is pulled back to where the head is. With points at
    // 0.25 and 0.75 and half of growTime gone, pair 2 moves midway towards pair 1 and 4 of the 6
    // triangles stay.
    if (beam.age < beam.growTime) {
        const SegmentAt at = ControlPointSegmentAt(beam, beam.age / beam.growTime);
        if (at.index + 1 < pairs) {
            float* a = out.positions.data() + at.index * 6;
            float* b = a + 6;
            for (int c = 0; c < 6; ++c)
                b[c] = a[c] + (b[c] - a[c]) * at.fraction;
        }
        visible = 2 * static_cast<std::int64_t>(at.index) + 2;
    }
    if (beam.age > beam.shrinkStart) {
        // The age is past shrinkStart but not past duration here, so the divisor is above zero.
        // The tail's pair moves forward, and the segments before it are dropped from the start and
        // from the count.
        const SegmentAt at = ControlPointSegmentAt(beam, (beam.age - beam.shrinkStart) / (beam.duration - beam.shrinkStart));
        if (at.index + 1 < pairs)
            pullPair(at.index, at.fraction);
        first = std::min(at.index, n);
        visible -= 2 * static_cast<std::int64_t>(at.index);
    }
    // The tail has overtaken the growing head, so nothing of the beam is left.
    if (visible <= 0) {
        Geometry::Clear(out);
        return out;
    }
    // With the flag, the texture stretches once over the beam, u being the place along it, and UV
    // entries match vertices one to one. Without it, four shared entries repeat the whole texture
    // on each segment.
    const bool perVertex = (beam.beamFlags & 0x2u) != 0;
    if (perVertex) {
        out.uvs.reserve(pairs * 4);
        for (std::size_t k = 0; k < pairs; ++k) {
            const float p = k == 0 ? 0.0f : k == pairs - 1 ? 1.0f : beam.points[k - 1].z;
            out.uvs.insert(out.uvs.end(), {p, 0.0f, p, 1.0f});
        }
    } else {
        out.uvs = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    }
    out.indices.reserve((n + 1 - first) * 6);
    out.uvIndices.reserve((n + 1 - first) * 6);
    for (std::size_t seg = first; seg <= n; ++seg) {
        const auto b = static_cast<std::uint16_t>(2 * seg);
        const std::uint16_t quad[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3),
                                       static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 2), b};
        out.indices.insert(out.indices.end(), std::begin(quad), std::end(quad));
        if (perVertex)
            out.uvIndices.insert(out.uvIndices.end(), std::begin(quad), std::end(quad));
        else
            out.uvIndices.insert(out.uvIndices.end(), {2, 0, 1, 1, 3, 2});
    }
    // The loop emitted segments up to the beam's end; this cuts those beyond the head. Both lists
    // have the same length and must be cut alike, three indices per triangle.
    const std::size_t keep = std::min(out.indices.size(), static_cast<std::size_t>(visible) * 3);
    out.indices.resize(keep);
    out.uvIndices.resize(keep);
    return out;
}

// Each sprite gets a batch of its own, since the frame is stored per batch. The vectors a and b
// are half extents, so the quad spans twice their scaled length.
void RenderManagerNode::AppendGlowSprite(std::vector<GeometryBatch>& batches, const Vec3& c, const Vec3& a,
                                         const Vec3& b, float scale, std::int32_t frame, std::uint32_t colour) {
    GeometryBatch& batch = batches.emplace_back();
    batch.frameIndex = frame;
    const Vec3 sa = a * scale;
    const Vec3 sb = b * scale;
    ShapeQuad(batch.geometry, c - sa - sb, c + sa - sb, c + sa + sb, c - sa + sb, colour);
}

std::vector<NodeGeometryBatch> RenderManagerNode::BuildGeometryType4(const RenderManagerNode& node,
                                                                     const Value& camera) {
    std::vector<GeometryBatch> batches;
    if (node.type != 4 && node.type != 5)
        return batches;
    const FlareCommon& f = node.type == 4 ? static_cast<const FlareCommon&>(node.flare) : node.layeredFlare;
    if (!f.shown)
        return batches;
    const Vec3 eye = Row(camera, 3);
    const Vec3 toward = f.worldPosition - eye;
    const float depth = Engine::Math::Dot(toward, Row(camera, 2));
    // Written as a negation so that a depth that is not a number is refused along with points
    // behind the camera.
    if (!(depth > 0.0f))
        return batches;
    // Dividing by the depth puts the centre at depth 1 on the same line of sight. The size on
    // screen then ignores distance unless perspectiveSize shrinks it: size 5 at depth 4 gives 1,
    // or 0.25 with that flag.
    const Vec3 centre = eye + toward * (1.0f / depth);
    float e = f.size * 0.2f;
    if (f.scaleByVisibility)
        e *= f.visibility;
    if (f.perspectiveSize)
        e *= 1.0f / depth;
    const Vec3 a = Row(camera, 0) * e;
    const Vec3 b = Row(camera, 1) * e;
    const bool blend = f.visibility != 1.0f && f.blendByVisibility;
    if (node.type == 4) {
        // The single flare blends from its own fadeColour, whereas the layers below blend from 0.
        const std::uint32_t colour =
            blend ? Engine::Render::BlendPackedColor(node.flare.fadeColour, node.flare.colour, f.visibility)
                  : node.flare.colour;
        AppendGlowSprite(batches, centre, a, b, 1.0f, node.flare.frameIndex, colour);
        return batches;
    }
    batches.reserve(9);
    for (int i = 0; i < 9; ++i) {
        const std::uint32_t base = node.layeredFlare.layerColour[i];
        const std::uint32_t colour = blend ? Engine::Render::BlendPackedColor(0, base, f.visibility) : base;
        AppendGlowSprite(batches, centre, a, b, node.layeredFlare.layerScale[i], node.layeredFlare.layerFrame[i],
                         colour);
    }
    return batches;
}

NodeGeometry& RenderManagerNode::BuildGeometryType8(Geometry& out, const Type8Params& s, const Value& camera) {
    Geometry::Clear(out);
    if (!s.enabled)
        return out;
    // Perpendicular to both the strip and the line of sight. It vanishes when the points coincide
    // or the eye is in line with them, which the length test catches.
    const Vec3 n = Engine::Math::Cross(s.pointA - s.pointB, s.pointA - Row(camera, 3));
    const float length = Engine::Math::Length3(n);
    if (!(length > 0.0f))
        return out;
    const Vec3 w = n * (s.width * 0.5f / length);
    ShapeQuad(out, s.pointA + w, s.pointB + w, s.pointB - w, s.pointA - w, s.colour);
    return out;
}

NodeGeometry& RenderManagerNode::BuildGeometryType21(Geometry& out, const Type21Params& q, const Value& camera) {
    Geometry::Clear(out);
    const Vec3 p = q.position;
    const Vec3 x = q.axis;
    const Vec3 m = Engine::Math::Normalize3(p - Row(camera, 3));
    const Vec3 a = Engine::Math::Cross(x, m);
    const float length = Engine::Math::Length3(a);
    if (!(length > 0.0f))
        return out;
    const Vec3 side = a * (q.halfWidth / length);
    // For an axis of unit length this is 0 when looking straight against it, 1 from the side and 2
    // when looking along it, capped by maxTilt. A dot product of -0.4 gives 0.6, which a maxTilt
    // of 0.5 cuts to 0.5.
    const float g = std::min(q.maxTilt, Engine::Math::Dot(m, x) + 1.0f);
    const Vec3 centre = p + x * (g * q.height);
    const Vec3 v = Engine::Math::Cross(x, side);
    Vec3 second;
    Vec3 fourth;
    // A positive product means v points away from the eye. The far corner is raised along the
    // axis, while the near one loses the centre's shift and lies at the level of the position:
    // centre - v - x * (g * height) equals p - v. The other branch swaps the two roles.
    if (Engine::Math::Dot(m, v) > 0.0f) {
        second = centre + v + x * (g * q.halfWidth);
        fourth = centre - v - x * (g * q.height);
    } else {
        second = centre + v - x * (g * q.height);
        fourth = centre - v + x * (g * q.halfWidth);
    }
    ShapeQuad(out, centre + side, second, centre - side, fourth, q.colour);
    return out;
}

} // namespace vur::ziz
