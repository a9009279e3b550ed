// Building a trail's draw items: per bone a strip of 8 points, or 32 after two smoothing passes.
#include "core/math/Transform.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <array>

namespace Engine::World::Components {
namespace {

constexpr std::uint32_t SmoothPoints = 32;
// Seven gaps of four points plus the last point. The remaining three points lie between the newest
// slot and the oldest, where the ring closes, and must not be drawn.
constexpr std::uint32_t SmoothUsedPoints = 29;
// Works as a modulo because TrailSlots is a power of two; an unsigned 0 - 1 wraps to slot 7.
constexpr std::uint32_t Mask = TrailSlots - 1;

TrailEdge Half(const TrailEdge& x, const TrailEdge& y) {
    return {(x.a + y.a) * 0.5f, (x.b + y.b) * 0.5f};
}

// Mode 3: the side runs across the trail and the view, found again for every slot.
TrailRing FaceView(const Trail& trail, const TrailRing& ring, const Math::Vec3& view, float width) {
    // A width of 4 spans -2 to 2 when centred, otherwise 0 to 4 from the sampled point.
    const float lo = trail.centred ? -width / 2.0f : 0.0f;
    const float hi = trail.centred ? width / 2.0f : width;
    TrailRing out;
    for (std::uint32_t s = 0; s < TrailSlots; ++s) {
        const Math::Vec3 point = ring[s].a;
        // The slot before head is the newest sample, at the other end of the ribbon, so the oldest
        // point takes its direction from the slot after it.
        const Math::Vec3 tangent =
            s == trail.head ? ring[(s + 1) & Mask].a - point : point - ring[(s - 1) & Mask].a;
        const Math::Vec3 side = Math::Normalize3(Math::Cross(tangent, view));
        out[s] = {point + side * lo, point + side * hi};
    }
    return out;
}

// A world direction in the owner's space.
Math::Vec3 InOwnerSpace(const vur::ziz::GameObject& owner, const Math::Vec3& direction) {
    // Subtracting two transformed points cancels the translation and leaves the direction.
    const TransformValue& world = owner.worldTransform;
    const Math::Vec3 origin = world.matrix.Translation();
    Math::Vec3 from;
    Math::Vec3 to;
    Math::Transform::InverseTransformPoint(from, world.matrix, world.flags, origin);
    Math::Transform::InverseTransformPoint(to, world.matrix, world.flags, origin + direction);
    return to - from;
}

// Adds two vertices per point, edge A at index 2n and edge B at 2n + 1; the triangle indices rely
// on that order. u runs along the ribbon.
void PutPoint(TrailGeometry& item, const TrailEdge& edge, float u, bool swapped) {
    item.positions.insert(item.positions.end(), {edge.a.x, edge.a.y, edge.a.z, edge.b.x, edge.b.y, edge.b.z});
    if (swapped)
        item.textureCoordinates.insert(item.textureCoordinates.end(), {u, 0.0f, u, 1.0f});
    else
        item.textureCoordinates.insert(item.textureCoordinates.end(), {0.0f, u, 1.0f, u});
}

} // namespace

// The first loop writes midpoints from untouched points, the second moves the points halfway
// towards the mean of their two midpoints. Neighbouring values 0, 8, 0 give midpoints 4 and 4, and
// the 8 becomes 6.
void SmoothTrailPass(TrailEdge* e, std::uint32_t s) {
    const std::uint32_t h = s / 2;
    for (std::uint32_t k = 0; k < SmoothPoints; k += s)
        e[k + h] = Half(e[k], e[(k + s) % SmoothPoints]);
    for (std::uint32_t k = 0; k < SmoothPoints; k += s) {
        const TrailEdge target = Half(e[k + h], e[(k + SmoothPoints - h) % SmoothPoints]);
        e[k].a = e[k].a + (target.a - e[k].a) * 0.5f;
        e[k].b = e[k].b + (target.b - e[k].b) * 0.5f;
    }
}

void BuildTrailGeometry(const Trail& trail, const TrailView* view, std::vector<TrailGeometry>& out) {
    // Starting at the current size means no existing entry is refilled.
    BuildTrailGeometryInto(trail, view, out, out.size());
}

std::size_t BuildTrailGeometryInto(const Trail& trail, const TrailView* view, std::vector<TrailGeometry>& out,
                                   std::size_t used) {
    // Rings are indexed by bone, so differing counts, as after a reset, yield no items and leave
    // the caller's count unchanged.
    if (!trail.valid || !trail.owner || !view || trail.rings.size() != trail.bones.size())
        return used;
    const bool smooth = trail.smooth != 0;
    const bool swapped = trail.swappedTexture != 0;
    const std::uint32_t head = trail.head & Mask;
    const std::uint32_t newest = (head - 1) & Mask;
    // An own-space trail's points lie in the owner's space: the view vector goes there too.
    const Math::Vec3 viewVector = trail.mode == 3 && trail.ownSpace ? InOwnerSpace(*trail.owner, view->view)
                                                                     : view->view;
    for (std::size_t b = trail.bones.size(); b-- > 0;) {
        TrailRing ring = trail.rings[b];
        if (trail.mode == 3)
            ring = FaceView(trail, ring, viewVector, trail.bones[b].width);
        // The reference is taken after a possible reallocation and is not kept beyond this bone.
        TrailGeometry& item = used < out.size() ? out[used] : out.emplace_back();
        ++used;
        item.positions.clear();
        item.textureCoordinates.clear();
        item.indices.clear();
        // Six position floats and four texture floats per point, for 32 or 8 points.
        item.positions.reserve(smooth ? 192 : 48);
        item.textureCoordinates.reserve(smooth ? 128 : 32);
        // Within the rest of the loop body this name means the strip's point count and hides the
        // entry count, which has already been advanced.
        std::uint32_t used = TrailSlots;
        if (!smooth) {
            const float du = 1.0f / 7.0f;
            for (std::uint32_t n = 0; n < TrailSlots; ++n)
                PutPoint(item, ring[(head + n) & Mask], du * static_cast<float>(n), swapped);
        } else {
            std::array<TrailEdge, SmoothPoints> points{};
            for (std::uint32_t k = 0; k < TrailSlots; ++k)
                points[4 * k] = ring[k];
            // Step 4 fills the points midway between slots, step 2 the odd ones between those.
            for (const std::uint32_t step : {4u, 2u}) {
                SmoothTrailPass(points.data(), step);
                // The pass treats the array as a closed circle and would pull the ribbon's two
                // ends towards each other, so both are put back after it.
                points[4 * head] = ring[head];
                points[4 * newest] = ring[newest];
            }
            // Point 28, the newest slot, gets u = 1. The three after it are stored but not
            // indexed.
            const float du = 1.0f / 28.0f;
            for (std::uint32_t n = 0; n < SmoothPoints; ++n)
                PutPoint(item, points[(4 * head + n) % SmoothPoints], du * static_cast<float>(n), swapped);
            used = SmoothUsedPoints;
        }
        item.indices.reserve(static_cast<std::size_t>(used - 1) * 6);
        for (std::uint32_t j = 0; j + 1 < used; ++j) {
            // Two triangles join neighbouring points: j = 1 gives 2, 3, 4 and 3, 5, 4.
            const auto v = static_cast<std::uint16_t>(2 * j);
            item.indices.insert(item.indices.end(),
                                {v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 2),
                                 static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 3),
                                 static_cast<std::uint16_t>(v + 2)});
        }
        item.graphicObject = trail.graphicObject;
        item.style = (trail.centred || trail.swappedTexture) ? 1 : 0;
        // Own-space points need the owner's transform to reach the world; the others are already
        // there.
        if (trail.ownSpace)
            item.transform = trail.owner->worldTransform;
        else
            item.transform = TransformValue::Identity();
    }
    return used;
}

} // namespace Engine::World::Components
