// A collider sphere swept along a step's segment against one mesh: the query box around the whole
// sweep, the grid cells near it, and each triangle that faces the motion tested exactly.
#include "collision/contacts/SweptMotion.h"

#include "collision/contacts/ContactFeatures.h"
#include "collision/contacts/NarrowPhase.h"
#include "collision/contacts/SphereContacts.h"
#include "collision/contacts/StepAccess.h"
#include "collision/primitives/Primitives.h"
#include "world/containers/WorldContainer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
namespace Transform = Math::Transform;

constexpr std::uint8_t SweepAlsoPassable = 0x10; // shape: also meets surfaces flagged 0x200000
constexpr std::uint8_t SweepSkipsFlagged = 0x80; // shape: skips parts flagged 0x10
constexpr std::uint8_t SweepFlaggedPart = 0x10;
// Triangles of these surface keys never stop a swept body.
constexpr std::uint32_t SweepSkippedKeyA = 11;
constexpr std::uint32_t SweepSkippedKeyB = 12;

// Without the scale flag the matrix's own scale is disregarded and the factor is 1.
float LargestAxisScale(const World::TransformValue& t) {
    const Vec3 s = t.matrix.Scale();
    return t.flags.hasScale ? std::max({s.x, s.y, s.z}) : 1.0f;
}

// Start and end both go through here, so the shape's IgnoreScale flag affects the two centres
// alike.
Vec3 SweepCentre(const World::TransformValue& t, const Shape& shape) {
    Vec3 out;
    if (shape.flags & ShapeFlags::IgnoreScale)
        Transform::TransformPointUnscaled(out, t.matrix, t.flags, shape.Centre());
    else
        Transform::TransformPoint(out, t.matrix, t.flags, shape.Centre());
    return out;
}

// The global index of a group's first triangle.
std::size_t FirstTriangleOf(const CollisionPart& part, std::size_t group) {
    // Face normals are stored in one run across all groups, so a group's offset is the sum of the
    // triangle counts before it. With groups of 4, 6 and 5 triangles, group 2 starts at 10.
    std::size_t first = 0;
    for (std::size_t g = 0; g < group && g < part.groups.size(); ++g)
        first += part.groups[g].triangles.size();
    return first;
}

} // namespace

// The segment between the two centres is moved into B's frame once, and each triangle is then
// tested there. The sweep object holds only pointers to the arguments, so they must outlive the
// call, and nothing is returned: hits go straight into the world's contacts.
void SweepSphereAgainstMesh(vur::ziz::WorldContainer& world, vur::ziz::GameObject& a, ShapeSet& set,
                            const Shape& shape, const World::TransformValue& start,
                            const World::TransformValue& end, const World::TransformValue& worldToB,
                            vur::ziz::GameObject& b, CollisionPart& part) {
    MeshSweep sweep;
    sweep.part = &part;
    sweep.shape = &shape;
    sweep.objectA = &a;
    sweep.objectB = &b;
    sweep.shapeSet = &set;
    sweep.world = &world;
    Transform::TransformPoint(sweep.start, worldToB.matrix, worldToB.flags, SweepCentre(start, shape));
    Transform::TransformPoint(sweep.end, worldToB.matrix, worldToB.flags, SweepCentre(end, shape));
    sweep.radius = shape.Radius();
    if (!(shape.flags & ShapeFlags::IgnoreScale))
        sweep.radius *= LargestScale(a);
    // Used for the facing tests in VisitTriangle, both on the face normal and on the normal of the
    // hit.
    sweep.direction = Math::Normalize3(sweep.end - sweep.start);

    const Vec3 m = (sweep.start + sweep.end) * 0.5f;
    // Half the segment plus the radius, measured from the midpoint, covers the sphere at both
    // ends. For a sweep from x = 0 to x = 3 with radius 0.5 and no scale, the midpoint is 1.5 and
    // the reach 2, so the box spans -0.5 to 3.5.
    const float reach = (shape.Radius() + Math::Length3(m - sweep.start)) * LargestAxisScale(start);
    sweep.queryMin = {m.x - reach, m.y - reach, m.z - reach};
    sweep.queryMax = {m.x + reach, m.y + reach, m.z + reach};

    // The cells are used only when the part has no secondary entries. Otherwise the loops at the
    // end go through each group in full.
    if (part.secondary.empty() && part.hasGrid) {
        for (const MeshCell& cell : part.cells) {
            bool apart = false;
            for (int axis = 0; axis < 3 && !apart; ++axis) {
                const float c = Component(m, axis);
                // One axis with a gap larger than the reach is enough to rule the cell out, and
                // the loop stops there.
                apart = Component(cell.min, axis) - c > reach || c - Component(cell.max, axis) > reach;
            }
            if (apart)
                continue;
            // Indices from a cell are not checked here, because VisitTriangle checks both group
            // and triangle. A triangle listed in several nearby cells is visited once for each
            // listing.
            for (const CellEntry& entry : cell.entries)
                for (std::uint16_t j : entry.triangles)
                    MeshSweep::VisitTriangle(sweep, entry.group, j);
        }
        return;
    }
    for (std::size_t g = 0; g < part.groups.size(); ++g)
        for (std::size_t j = 0; j < part.groups[g].triangles.size(); ++j)
            MeshSweep::VisitTriangle(sweep, static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(j));
}

// The checks on indices, surface, facing and bounds come before the exact sweep, which is the
// costly step. Each failure simply leaves the triangle out, and a triangle that passes them all
// commits at most one contact.
void MeshSweep::VisitTriangle(MeshSweep& sweep, std::uint32_t groupIndex, std::uint32_t triangleIndex) {
    CollisionPart& part = *sweep.part;
    if (groupIndex >= part.groups.size())
        return;
    const MeshGroup& group = part.groups[groupIndex];
    if (triangleIndex >= group.triangles.size())
        return;
    // The triangle index counts within its group, while faceNormals counts across the part.
    // Triangle 3 of a group that starts at 10 has normal 13.
    const std::size_t global = FirstTriangleOf(part, groupIndex) + triangleIndex;
    if (global >= part.faceNormals.size())
        return;
    const std::uint8_t shapeFlags = sweep.shape->flags;
    SurfaceRecord* surface = CollisionPart::FindSurface(&part, &group.surfaceKey);
    if (surface && (surface->flags & SurfaceFlags::Passable) && !(shapeFlags & SweepAlsoPassable))
        return;
    if ((shapeFlags & SweepSkipsFlagged) && (part.flags & SweepFlaggedPart))
        return;

    // The loaded normals are tidied in place: tiny components become exact zeros.
    Vec3& n = part.faceNormals[global];
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(Component(n, axis)) < 1e-5f)
            Component(n, axis) = 0.0f;
    // Only faces turned against the motion can stop the sphere. Written as a negation, the test
    // also rejects a dot product of zero or NaN, so motion along the face or without a direction
    // finds nothing.
    if (!NonZero(n) || !(Dot(n, sweep.direction) < 0.0f))
        return;

    const MeshTriangle& t = group.triangles[triangleIndex];
    // Must come before the vertices are read, since the indices come from the mesh data.
    for (std::uint16_t index : t.vertices)
        if (index >= part.vertices.size())
            return;
    const Vec3& v0 = part.vertices[t.vertices[0]];
    const Vec3& v1 = part.vertices[t.vertices[1]];
    const Vec3& v2 = part.vertices[t.vertices[2]];
    for (int axis = 0; axis < 3; ++axis) {
        const float low = std::min({Component(v0, axis), Component(v1, axis), Component(v2, axis)});
        const float high = std::max({Component(v0, axis), Component(v1, axis), Component(v2, axis)});
        if (low > Component(sweep.queryMax, axis) || high < Component(sweep.queryMin, axis))
            return;
    }

    float fraction = 0.0f;
    Vec3 point;
    Vec3 hitNormal;
    std::uint32_t code = 0;
    if (!SweptSphereTriangle(sweep.start, sweep.end, sweep.radius, v0, v1, v2, n, fraction, point, hitNormal,
                             code))
        return;
    // Checked after the exact test, so these surfaces are still swept against but never produce a
    // contact.
    if (group.surfaceKey == SweepSkippedKeyA || group.surfaceKey == SweepSkippedKeyB)
        return;
    // The hit normal can differ from the face normal tested above, so it has to oppose the motion
    // as well.
    if (!(Dot(hitNormal, sweep.direction) < 0.0f))
        return;

    // Back into world space by B's rotation rows and translation, without its scale.
    const World::TransformValue& placeB = sweep.objectB->worldTransform;
    Vec3 worldNormal;
    Vec3 worldPoint;
    Transform::RotateVector(worldNormal, placeB.matrix, placeB.flags, hitNormal);
    Transform::TransformPointUnscaled(worldPoint, placeB.matrix, placeB.flags, point);

    ContactCandidate candidate = NewCandidate(0);
    // Classification uses the world normal, so a tilted B is judged by how the surface really
    // lies. A z equal to the threshold still counts as floor and a z equal to its negative as
    // wall; anything lower stays a ceiling.
    std::uint32_t kind = ContactFlags::Ceiling;
    if (worldNormal.z >= FloorThreshold)
        kind = ContactFlags::Floor;
    else if (worldNormal.z >= -FloorThreshold)
        kind = ContactFlags::Wall;
    candidate.flags = kind | code | SweptContactFlags;
    candidate.normal = worldNormal;
    candidate.point = worldPoint;
    candidate.surface = surface;
    // Only floors are anchored. The anchor is taken from A's sphere at its current world
    // transform, and if no moving sphere can be made the contact is still committed without a
    // captured anchor.
    if (kind == ContactFlags::Floor) {
        MovingSphere sphere;
        if (MakeMovingSphere(*sweep.objectA, *sweep.shapeSet, *sweep.shape, sphere))
            ContactAnchor::Capture(candidate.anchor, sweep.objectA, sweep.objectB, sphere.current,
                                   sphere.radius, worldNormal, FloorThreshold,
                                   TriangleDescriptor{v0, v1, v2});
    }
    candidate.hitValueA = triangleIndex;
    candidate.hitValueB = groupIndex;
    // The fraction from the exact sweep becomes the time of impact.
    candidate.timeOfImpact = fraction;
    CommitSweptContact(*sweep.world, *sweep.objectA, *sweep.objectB, *sweep.shapeSet, candidate);
}

// When the contact list is full the candidate is dropped silently. The anchor's object references
// are released on both paths, so the caller must not use the candidate's anchor afterwards.
void CommitSweptContact(vur::ziz::WorldContainer& world, vur::ziz::GameObject& a, vur::ziz::GameObject& b,
                        const ShapeSet& set, ContactCandidate& candidate) {
    if (world.contacts.size() < MaxContacts) {
        // A surface that shares a bit with the set's mask marks the contact as Ignored, but the
        // contact is still added.
        if (candidate.surface && (candidate.surface->flags & set.surfaceMask))
            candidate.flags |= ContactFlags::Ignored;
        candidate.objectA = &a;
        candidate.objectB = &b;
        PushContact(world, candidate, true);
    }
    candidate.anchor.objectA.reset();
    candidate.anchor.objectB.reset();
}

} // namespace Engine::Collision
