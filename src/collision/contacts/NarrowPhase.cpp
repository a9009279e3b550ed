/*
 * Tests one moving sphere of A against one part of B and turns touches into contacts. B's
 * placement has to be stored before the sphere, because the sphere is converted with it, and both
 * must be set before a part is collided. CollidePart then filters the part, works out A's motion
 * and passes control to the test for its kind. Simple parts resolve and commit their contact here,
 * while meshes pick nearby triangles and hand them to VisitTriangle. The steps share their results
 * through the context's fields, and the last motion also lives in a static that outlasts the
 * context.
 */
#include "collision/contacts/NarrowPhase.h"

#include "collision/contacts/ContactFeatures.h"
#include "collision/contacts/SphereContacts.h"
#include "collision/contacts/StepAccess.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/containers/WorldContainer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
using Math::Normalize3;
using vur::ziz::GameObject;
namespace Transform = Math::Transform;
namespace DynFlags = World::Dynamics::Flags;

constexpr std::uint8_t AlsoPassable = 0x10;     // shape: also collide with surfaces flagged 0x200000
constexpr std::uint8_t OnlyFlaggedParts = 0x20; // shape: only parts flagged 0x20
constexpr std::uint8_t SkipFlaggedParts = 0x80; // shape: skip parts flagged 0x10
constexpr std::uint8_t ThirdGameFilter = 0x02;  // shape, third game: skip parts flagged 0x20
constexpr std::uint8_t PartFlag10 = 0x10;
constexpr std::uint8_t PartFlag20 = 0x20;
// Added to the sphere's radius so that one resting just clear of a surface still gives a contact,
// reported as near.
constexpr float Reach = 0.001f;

Vec3 ZeroTiny(Vec3 v) {
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(Component(v, axis)) < 1e-5f)
            Component(v, axis) = 0.0f;
    return v;
}

} // namespace

// One value serves every context, so motion worked out for one pair can carry over to the next
// pair, even with other objects.
Vec3& MotionCache() {
    static Vec3 cache;
    return cache;
}

// Both centres use the same shape offset under two transforms, so the movement between them
// includes A's turning as well as its travel. On false, out is left untouched.
bool MakeMovingSphere(const GameObject& a, const ShapeSet& set, const Shape& shape, MovingSphere& out) {
    if (!(shape.flags & ShapeFlags::Active) || shape.kind != ShapeKind::Sphere || shape.parameterCount < 4)
        return false;
    const World::TransformValue& now = a.worldTransform;
    const World::TransformValue& before = set.previousTransform;
    if (shape.flags & ShapeFlags::IgnoreScale) {
        Transform::TransformPointUnscaled(out.current, now.matrix, now.flags, shape.Centre());
        Transform::TransformPointUnscaled(out.previous, before.matrix, before.flags, shape.Centre());
    } else {
        Transform::TransformPoint(out.current, now.matrix, now.flags, shape.Centre());
        Transform::TransformPoint(out.previous, before.matrix, before.flags, shape.Centre());
    }
    out.unscaledRadius = shape.Radius();
    // The scale factor is stored even when the shape ignores scale; only radius reflects that
    // choice. An unscaled radius of 0.4 with factor 2 gives 0.8, or 0.4 with IgnoreScale.
    out.scaleFactor = LargestScale(a);
    out.scaled = now.flags.hasScale;
    out.radius =
        (shape.flags & ShapeFlags::IgnoreScale) ? out.unscaledRadius : out.unscaledRadius * out.scaleFactor;
    return true;
}

// Dotting with B's axes undoes its rotation, so the stored translation is B's position put through
// the same rows and negated. With B at (10,0,0), rows[0] = (0,1,0) and rows[1] = (-1,0,0), it is
// (0,10,0). The world point (10,2,0) then becomes (2,-10,0) + (0,10,0) = (2,0,0).
void NarrowPhaseContext::SetOther(GameObject& b) {
    objectB = &b;
    const World::TransformValue& t = b.worldTransform;
    flagsB = t.flags;
    if (t.flags.hasRotation || t.flags.hasScale)
        for (int r = 0; r < 3; ++r)
            rows[r] = t.matrix.Axis(r);
    else
        rows[0] = {1, 0, 0}, rows[1] = {0, 1, 0}, rows[2] = {0, 0, 1};
    reciprocalScales = {1, 1, 1};
    // The reciprocals need every axis scale to be nonzero when the flag is set.
    if (t.flags.hasScale) {
        const Vec3 s = t.matrix.Scale();
        reciprocalScales = {1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
    }
    const Vec3 position = t.matrix.Translation();
    translation = {-Dot(position, rows[0]), -Dot(position, rows[1]), -Dot(position, rows[2])};
}

// Rotation comes first, then the scales, which are along B's own axes. Positions are converted by
// adding the stored translation to the result.
Vec3 NarrowPhaseContext::ToLocalDirection(const Vec3& v, bool withScales) const {
    Vec3 out{Dot(v, rows[0]), Dot(v, rows[1]), Dot(v, rows[2])};
    if (withScales && flagsB.hasScale)
        out = {out.x * reciprocalScales.x, out.y * reciprocalScales.y, out.z * reciprocalScales.z};
    return out;
}

// Reverses ToLocalDirection only when that was called without scales.
Vec3 NarrowPhaseContext::ToWorldDirection(const Vec3& v) const {
    return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z;
}

// Turning B about z keeps it upright, while a tilt beyond about 2.5 degrees or an upside-down B
// does not.
bool NarrowPhaseContext::OtherUpright() const {
    return std::fabs(rows[2].z - 1.0f) < 0.001f;
}

// Needs SetOther first, for the rows and the translation. The frame leaves B's scale out, so
// lengths stay world lengths, and the box, sphere and cylinder tests scale their part's parameters
// up to match.
void NarrowPhaseContext::SetSphere(const MovingSphere& sphere) {
    worldCentre = sphere.current;
    current = ToLocalDirection(sphere.current, false) + translation;
    previous = ToLocalDirection(sphere.previous, false) + translation;
    motion = current - previous;
    unitMotion = Normalize3(motion);
    midpoint = previous + motion * 0.5f;
    // A sphere around the midpoint that encloses the whole step. Without scale, going from x = 0
    // to x = 2 with radius 0.5 gives midpoint 1 and sweep radius 1.5.
    sweepRadius = Math::Length3(midpoint - previous) + sphere.unscaledRadius;
    if (sphere.scaled)
        sweepRadius *= sphere.scaleFactor;
    radius = sphere.radius;
}

// The result starts from the cached motion and is replaced only in the cases below, so an active
// body with no forces block or no gravity direction keeps the cached value. The motion is a
// velocity, which CollideMesh multiplies by the step time.
void NarrowPhaseContext::PrepareMotion() {
    Vec3 result = MotionCache();
    // Static because reference keeps pointing at it after this method returns.
    static const Vec3 Up{0, 0, 1};
    reference = &Up;
    // Cleared for each part, so a sweep chosen for one mesh does not carry over to the next part.
    sweptMode = 0;
    World::Dynamics::State* dyn = objectA ? DynamicsOf(*objectA) : nullptr;
    if (!objectB || !dyn) {
        result = {};
    } else {
        Vec3 v = dyn->Velocity();
        const std::uint32_t flags = dyn->recordFlags;
        const Vec3* direction = dyn->forces ? &dyn->forces->gravity : nullptr;
        if (!(flags & DynFlags::Active)) {
            result = ToLocalDirection(v, true);
        } else if ((flags & DynFlags::ForcesBlock) && direction &&
                   (direction->x != 0.0f || direction->y != 0.0f || direction->z != 0.0f)) {
            // An attached body is treated as having no velocity of its own and is always swept.
            // With a parent, its world transform is refreshed and the transform's flags are
            // classified again to match the new matrix.
            if (objectA->flagWord & vur::ziz::ObjectFlags::Attached) {
                sweptMode = 1;
                if (AttachedParent(*objectA)) {
                    objectA->UpdateAttachedTransform();
                    Transform::Classify(objectA->worldTransform.flags, objectA->worldTransform.matrix);
                }
                v = {};
            }
            // Up is the opposite of gravity: (0, 0, -9.8) gives (0, 0, 1). The vector is kept in
            // the context because reference points to it.
            if (!(flags & DynFlags::NoGravity)) {
                negatedReference = -Normalize3(*direction);
                reference = &negatedReference;
            }
            result = ToLocalDirection(v, true);
        }
    }
    motionA = ZeroTiny(result);
    MotionCache() = motionA;
}

// The result is 0 on every path, so callers learn of hits only from the contacts that were added.
int NarrowPhaseContext::CollidePart() {
    if (!shape || !part)
        return 0;
    const std::uint8_t s = shape->flags;
    const std::uint8_t p = part->flags;
    // Each filter needs its bit in the shape, so a shape with none of them meets every part. A
    // shape with 0x20 skips a part flagged only 0x10, because that part lacks 0x20.
    if (((s & SkipFlaggedParts) && (p & PartFlag10)) || ((s & OnlyFlaggedParts) && !(p & PartFlag20)) ||
        (Core::CurrentGame() == 2 && (s & ThirdGameFilter) && (p & PartFlag20)))
        return 0;
    // Has to run before the dispatch, since the mesh path reads the motion, the up direction and
    // the swept mode. A filtered part returns earlier and leaves the motion cache as it was.
    PrepareMotion();
    switch (part->kind) {
    case PartKind::Box:
        CollideBoxPart();
        break;
    case PartKind::Sphere:
        CollideSpherePart();
        break;
    case PartKind::Cylinder:
        CollideCylinderPart();
        break;
    case PartKind::Mesh:
        CollideMesh();
        break;
    default:
        break;
    }
    return 0;
}

// Decides between testing the present position and the whole step, then visits the triangles near
// the chosen volume. Unlike the simple parts it does not check objectA or shapeSet, so both must
// be set.
void NarrowPhaseContext::CollideMesh() {
    if (part->flags & PartKeepsRest)
        shapeSet->restLock = 0;
    Vec3 queryCentre = current;
    float queryRadius = radius;
    const World::Dynamics::State* dyn = DynamicsOf(*objectA);
    const auto useSweep = [&] {
        queryCentre = midpoint;
        queryRadius = sweepRadius;
    };
    if (dyn && (dyn->recordFlags & DynFlags::Active)) {
        float step = Core::Clock::Data().thisStepSeconds;
        // The step is divided by the time scale for bodies on unscaled time: 0.01 seconds at scale
        // 0.5 becomes 0.02.
        if (dyn->recordFlags & DynFlags::UnscaledTime)
            step /= Core::App().timeScale;
        const Vec3 moved = PositionOf(*objectA) - shapeSet->previousTransform.matrix.Translation();
        // Sweeps when a step's travel exceeds the radius, since the sphere could otherwise pass a
        // thin face between two steps. At speed 30 and a step of 1/60 it travels 0.5, enough for
        // radius 0.4; at speed 20 it travels 0.33 and is not swept for that reason.
        if (radius < Math::Length3(motionA) * step) {
            useSweep();
            sweptMode = 1;
        } else if (sweptMode) {
            // Catches a body whose position changed by more than its radius although its velocity
            // does not show it.
            useSweep();
        } else if (Math::Length3(moved) > radius) {
            useSweep();
            sweptMode = 1;
        }
    } else if (sweptMode) {
        useSweep();
    }
    // Widened by the same 0.001 as the near test in CollideTriangle, so that the box does not cut
    // off triangles that test would accept.
    const float reach = queryRadius + Reach;
    const Vec3 queryMin{queryCentre.x - reach, queryCentre.y - reach, queryCentre.z - reach};
    const Vec3 queryMax{queryCentre.x + reach, queryCentre.y + reach, queryCentre.z + reach};
    const bool swept = sweptMode != 0;

    const auto groupUsable = [&](const MeshGroup& g) {
        const SurfaceRecord* surface = CollisionPart::FindSurface(part, &g.surfaceKey);
        if (surface && (surface->flags & SurfaceFlags::Passable) && !(shape->flags & AlsoPassable))
            return false;
        return !((shape->flags & SkipFlaggedParts) && (part->flags & PartFlag10));
    };
    const auto firstTriangle = [&](std::size_t g) {
        std::size_t first = 0;
        for (std::size_t i = 0; i < g; ++i)
            first += part->groups[i].triangles.size();
        return first;
    };
    const auto visit = [&](std::size_t g, std::size_t first, std::size_t j) {
        const MeshGroup& mesh = part->groups[g];
        // Guards against cell entries beyond the group and against a normal list shorter than the
        // triangles.
        if (j >= mesh.triangles.size() || first + j >= part->faceNormals.size())
            return;
        triangle = &mesh.triangles[j];
        VisitTriangle(*triangle, part->faceNormals[first + j], static_cast<std::uint32_t>(g),
                      static_cast<std::uint32_t>(j), queryMin, queryMax, swept);
    };

    if (part->secondary.empty() && part->hasGrid) {
        // Cells are chosen around the whole step even when only the present position is tested.
        // The query box then narrows the choice triangle by triangle in VisitTriangle.
        const float cellReach = sweepRadius + Reach;
        for (const MeshCell& cell : part->cells) {
            bool apart = false;
            for (int axis = 0; axis < 3 && !apart; ++axis) {
                const float m = Component(midpoint, axis);
                apart =
                    Component(cell.min, axis) - m > cellReach || m - Component(cell.max, axis) > cellReach;
            }
            if (apart)
                continue;
            for (const CellEntry& entry : cell.entries) {
                if (entry.group >= part->groups.size() || !groupUsable(part->groups[entry.group]))
                    continue;
                group = &part->groups[entry.group];
                groupIndex = entry.group;
                const std::size_t first = firstTriangle(entry.group);
                for (std::uint16_t j : entry.triangles)
                    visit(entry.group, first, j);
            }
        }
        return;
    }
    std::size_t first = 0;
    for (std::size_t g = 0; g < part->groups.size(); ++g) {
        const MeshGroup& mesh = part->groups[g];
        if (groupUsable(mesh)) {
            group = &mesh;
            groupIndex = static_cast<std::uint32_t>(g);
            for (std::size_t j = 0; j < mesh.triangles.size(); ++j)
                visit(g, first, j);
        }
        // Advances for skipped groups too, otherwise the groups after them would read the wrong
        // normals. After an unusable group of 4 triangles, the next one still starts at normal 4.
        first += mesh.triangles.size();
    }
}

int NarrowPhaseContext::CollideSpherePart() {
    if (!part || part->parameterCount < 4 || !objectA || !objectB)
        return 0;
    Vec3 centre{part->parameters[0], part->parameters[1], part->parameters[2]};
    float partRadius = part->parameters[3];
    if (flagsB.hasScale) {
        const Vec3 s = objectB->worldTransform.matrix.Scale();
        centre = {centre.x * s.x, centre.y * s.y, centre.z * s.z};
        // The part stays a sphere under uneven scale by taking the largest axis: scale (1, 1, 2)
        // doubles its radius.
        partRadius *= std::max({s.x, s.y, s.z});
    }
    const Vec3 d = current - centre;
    const float reach = radius + partRadius;
    std::uint32_t code = 0;
    bool near = false;
    // With radii 0.5 and 1, a distance of 1.4 overlaps since 2.25 > 1.96, 1.5005 is near, and
    // 1.502 gives no contact.
    if (reach * reach > Dot(d, d)) {
        code = ContactFlags::SpherePart | ContactFlags::Overlap;
    } else if (Math::Length3(d) < radius + Reach + partRadius) {
        code = ContactFlags::SpherePart;
        near = true;
    } else {
        return 1;
    }
    const Vec3 normal = Normalize3(d);
    ContactCandidate candidate = NewCandidate(code);
    // The contact point lies on the part's surface, not the moving sphere's, and -1 with a null
    // normal stands for having no triangle.
    if (ResolveContact(centre + normal * partRadius, normal, candidate, -1, nullptr,
                       SphereDescriptor{centre, partRadius}, near))
        CommitContact(candidate);
    return 1;
}

int NarrowPhaseContext::CollideBoxPart() {
    if (!part || part->parameterCount < 6 || !objectA || !objectB)
        return 0;
    // The parameters hold the maximum corner first, then the minimum.
    Vec3 max{part->parameters[0], part->parameters[1], part->parameters[2]};
    Vec3 min{part->parameters[3], part->parameters[4], part->parameters[5]};
    if (flagsB.hasScale) {
        const Vec3 s = objectB->worldTransform.matrix.Scale();
        max = {max.x * s.x, max.y * s.y, max.z * s.z};
        min = {min.x * s.x, min.y * s.y, min.z * s.z};
    }
    Vec3 normal;
    Vec3 point;
    std::uint32_t code = 0;
    bool near = false;
    if (!SphereBoxContact(current, radius, min, max, previous, unitMotion, normal, point, &code)) {
        if (!SphereBoxContact(current, radius + Reach, min, max, previous, unitMotion, normal, point, &code))
            return 1;
        near = true;
        // Only the widened sphere touched, so the flags for a real overlap or a sweep hit are
        // taken off before the contact is resolved as near.
        code &= ~(ContactFlags::SweepOnly | ContactFlags::Overlap);
    }
    ContactCandidate candidate = NewCandidate(code);
    if (ResolveContact(point, normal, candidate, -1, nullptr, BoxDescriptor{min, max}, near))
        CommitContact(candidate);
    return 1;
}

int NarrowPhaseContext::CollideCylinderPart() {
    if (!part || part->parameterCount < 5 || !objectA || !objectB)
        return 0;
    Vec3 centre{part->parameters[0], part->parameters[1], part->parameters[2]};
    float cylinderRadius = part->parameters[3];
    float halfHeight = part->parameters[4];
    if (flagsB.hasScale) {
        const Vec3 s = objectB->worldTransform.matrix.Scale();
        centre = {centre.x * s.x, centre.y * s.y, centre.z * s.z};
        // The cylinder's axis is B's z: the radius follows the larger of the x and y scales and
        // the half height follows z.
        cylinderRadius *= std::max(s.x, s.y);
        halfHeight *= s.z;
    }
    Vec3 normal;
    Vec3 point;
    std::uint32_t code = 0;
    // There is no second try with a wider radius here, so a cylinder contact is never near.
    if (!SphereCylinderContact(current, radius, centre, cylinderRadius, halfHeight, previous, unitMotion,
                               normal, point, &code))
        return 1;
    ContactCandidate candidate = NewCandidate(code);
    if (ResolveContact(point, normal, candidate, -1, nullptr, NoShape{}, false))
        CommitContact(candidate);
    return 1;
}

// False means either that the list is full or that the object was already queued. A full list
// returns before the marking, while an object already queued is still marked.
bool AddToResolveList(vur::ziz::WorldContainer& world, GameObject* object, bool mark) {
    std::vector<GameObject*>& list = world.resolveList;
    if (list.size() >= MaxResolveObjects)
        return false;
    bool added = false;
    if (std::find(list.begin(), list.end(), object) == list.end()) {
        list.push_back(object);
        added = true;
    }
    if (mark && object && object->shapeSet)
        object->shapeSet->pushedMark = 1;
    return added;
}

} // namespace Engine::Collision
