// Keeping a tether's free points out of obstacles: the third game's ellipsoid colliders (kind 49) and the
// collision parts of the objects near the owner. Every test works in the owner's space of the current step
// and, except for spheres, damps the velocity of a point it moves.
#include "collision/shapes/CollisionSet.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/tether/Tether.h"
#include "world/components/tether/TetherObjects.h"
#include "world/objects/DynamicsState.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {

namespace T = TetherObjects;
using Math::Vec3;
using vur::ziz::GameObject;
namespace Tf = Math::Transform;

namespace {

// Upper limit on the part slots read from one collision set, applied together with the set's own
// counts.
constexpr std::size_t MostShapeSlots = 8;

// Scale sits in the fourth column of the first three rows, where LargestRowScale reads it, and the
// flag marks it as in use.
TransformValue ScaleBy(const Vec3& s) {
    TransformValue out;
    out.matrix.m[0][3] = s.x;
    out.matrix.m[1][3] = s.y;
    out.matrix.m[2][3] = s.z;
    out.flags.hasScale = 1;
    return out;
}

TransformValue TranslateBy(const Vec3& t) {
    TransformValue out;
    out.matrix.SetTranslation(t);
    out.flags.hasTranslation = 1;
    return out;
}

// The rotation transposed (or none) and the translation taken back through it; the scale is not used.
TransformValue RigidInverse(const TransformValue& u) {
    TransformValue out;
    // For a pure rotation the transpose is the inverse, so no general matrix inversion is needed.
    if (u.flags.hasRotation) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                out.matrix.m[i][k] = u.matrix.m[k][i];
        out.flags.hasRotation = 1;
    }
    const Vec3 t = u.matrix.Translation();
    Vec3 back;
    // Relies on the rotation being filled in already, since the negated translation is turned by
    // it. Without rotation, a translation of (1, 2, 3) simply becomes (-1, -2, -3).
    Tf::RotateVector(back, out.matrix, out.flags, -t);
    out.matrix.SetTranslation(back);
    out.flags.hasTranslation = 1;
    return out;
}

Vec3 Apply(const TransformValue& t, const Vec3& p) {
    Vec3 out;
    Tf::TransformPoint(out, t.matrix, t.flags, p);
    return out;
}

// A sphere has a single radius, so an uneven scale is reduced to its largest factor: scales 1, 2
// and 3 turn a radius of 0.5 into 1.5. A transform without scale gives 1.
float LargestRowScale(const TransformValue& t) {
    if (!t.flags.hasScale)
        return 1.0f;
    return std::max({t.matrix.m[0][3], t.matrix.m[1][3], t.matrix.m[2][3]});
}

// The first modifier of kind 49 decides; later ones on the same object are not looked at.
const EllipsoidCollider* EllipsoidOf(const GameObject& object) {
    if (!T::CarriesModifiers(object))
        return nullptr;
    for (const Modifier* modifier : object.modifiers)
        if (modifier && modifier->kind == 49)
            return PayloadAs<EllipsoidCollider>(*modifier);
    return nullptr;
}

// The ellipsoid test divides by each radius, so a zero, infinite or NaN radius rules the collider
// out.
bool UsableRadii(const float* r) {
    for (int i = 0; i < 3; ++i)
        if (r[i] == 0.0f || !std::isfinite(r[i]))
            return false;
    return true;
}

// A free point's position, or null.
float* FreePosition(Tether::Point& point) {
    // Pinned points are held elsewhere and inactive ones have no bound object, so neither may be
    // pushed. Callers write the new position back through the returned pointer.
    if (!point.active || point.pinned)
        return nullptr;
    return TetherPointPosition(point);
}

// Face normals form one list running across all groups, so a group's normals begin after the
// triangles of the groups before it. With groups of 4, 6 and 3 triangles, block 2 starts at normal
// 10.
std::uint32_t TrianglesBefore(const Collision::CollisionPart& shape, std::size_t block) {
    std::uint32_t count = 0;
    for (std::size_t j = 0; j < block && j < shape.groups.size(); ++j)
        count += static_cast<std::uint32_t>(shape.groups[j].triangles.size());
    return count;
}

// The mesh's frame in the owner's space for one object pass, and its inverse.
struct MeshFrame {
    MeshFrame(const GameObject& object, const Tether& payload)
        : m(Compose(object.worldTransform, payload.ownerInverse)), inverse(Inverse(m)) {}
    // Must stay declared before inverse: members are initialised in declaration order, and inverse
    // is computed from m.
    TransformValue m;
    TransformValue inverse;
};

// Up to 64 free points in the mesh's frame. Each point's result depends on its own position alone, so a
// chunk can take the triangle lists one after another (the points' frame positions follow their moves)
// and give what testing every point on its own against every list gives; the triangles are walked once
// per chunk rather than once per point.
class MeshChunk {
public:
    static constexpr std::size_t Size = 64;

    // Requires first to be below the point count, or the subtraction would wrap; the loops that
    // build chunks ensure it. With 150 points the chunks hold 64, 64 and 22.
    MeshChunk(Tether& payload, const MeshFrame& frame, std::size_t first)
        : frame_(frame), first_(first), size_(std::min(Size, payload.points.size() - first)) {
        for (std::size_t i = 0; i < size_; ++i) {
            // A null entry marks a point that is not free. Its q_ is never filled, so each later
            // loop has to check the entry or a hit before using the point.
            position_[i] = FreePosition(payload.points[first + i]);
            if (position_[i])
                Include(q_[i] = Apply(frame.inverse, T::Load(position_[i])));
        }
    }

    // One block, all its triangles or the listed ones: each point goes to its nearest hit less than 0.2
    // along the triangle's normal. True when a point moved.
    bool Test(Tether& payload, const Collision::CollisionPart& shape, std::uint32_t block,
              std::uint32_t normalBase, const std::vector<std::uint16_t>* triangles) {
        // A chunk without free points has no valid bounds, so it leaves before they are compared.
        if (!any_ || block >= shape.groups.size())
            return false;
        const std::vector<Collision::MeshTriangle>& list = shape.groups[block].triangles;
        const std::size_t count = triangles ? triangles->size() : list.size();
        float best[Size];
        Vec3 at[Size];
        Vec3 normal[Size];
        bool hit[Size];
        // Each point starts with the full reach of 0.2 and lowers it at each nearer hit, which
        // also narrows its box test for the remaining triangles.
        std::fill(best, best + size_, 0.2f);
        std::fill(hit, hit + size_, false);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t t = triangles ? (*triangles)[k] : k;
            // Listed indices come from the shape's data, so triangle, normal and vertex indices
            // are all checked, and a bad one costs only that triangle.
            if (t >= list.size() || normalBase + t >= shape.faceNormals.size())
                continue;
            const std::uint16_t* v = list[t].vertices;
            if (v[0] >= shape.vertices.size() || v[1] >= shape.vertices.size() ||
                v[2] >= shape.vertices.size())
                continue;
            const Vec3& a = shape.vertices[v[0]];
            const Vec3& b = shape.vertices[v[1]];
            const Vec3& c = shape.vertices[v[2]];
            const Vec3& n = shape.faceNormals[normalBase + t];
            // A hit lies on the triangle within best x |n| of q (|n| is bounded by its component sum, best
            // by 0.2): a triangle out of that reach of every point of the chunk, and a point out of it on
            // an axis, are passed over, with a margin for near misses.
            const Vec3 lo{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
            const Vec3 hi{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
            const float length = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
            if (Outside(lo_, hi_, lo, hi, 0.2f * length + 1e-4f))
                continue;
            const Vec3 e1 = b - a;
            const Vec3 e2 = c - a;
            // A ray and triangle intersection: the ray starts at the point and runs along the face
            // normal. The determinant nears zero when the ray is parallel to the triangle or the
            // triangle has no area, and dividing by it would be meaningless.
            const Vec3 pv = Math::Cross(n, e2);
            const float det = Math::Dot(e1, pv);
            if (std::fabs(det) < 1e-5f)
                continue;
            const float inv = 1.0f / det;
            for (std::size_t i = 0; i < size_; ++i) {
                const Vec3& p = q_[i];
                if (!position_[i] || Outside(p, p, lo, hi, best[i] * length + 1e-4f))
                    continue;
                // u and w are the hit's shares along the two edges from a. It lies inside when
                // neither is negative and their sum is at most 1: 0.25 and 0.5 pass, 0.7 and 0.5
                // do not.
                const Vec3 tv = p - a;
                const float u = Math::Dot(tv, pv) * inv;
                if (u < 0.0f || u > 1.0f)
                    continue;
                const Vec3 qv = Math::Cross(tv, e1);
                const float w = Math::Dot(n, qv) * inv;
                if (w < 0.0f || u + w > 1.0f)
                    continue;
                const float s = Math::Dot(e2, qv) * inv;
                // A positive s means the point is behind the face and reaches it by moving along
                // the normal. For a face at z = 0 with normal (0, 0, 1), a point at z = -0.05
                // gives s = 0.05 and lands on the face, while one in front gives a negative s. On
                // a tie the earlier triangle stays.
                if (s > 0.0f && s < best[i]) {
                    best[i] = s;
                    at[i] = p + n * s;
                    normal[i] = n;
                    hit[i] = true;
                }
            }
        }
        // Moves wait until all triangles have been tested, so every triangle of the block sees the
        // same starting positions and the nearest hit wins regardless of list order.
        bool moved = false;
        for (std::size_t i = 0; i < size_; ++i) {
            if (!hit[i])
                continue;
            T::Store(position_[i], Apply(frame_.m, at[i]));
            Vec3 turned;
            // The normal is a direction, so it takes the frame's rotation and scale but not its
            // translation.
            Tf::RotateScaleVector(turned, frame_.m.matrix, frame_.m.flags, normal[i]);
            DampTetherContact(payload, payload.points[first_ + i], turned);
            // The next block tested with this chunk must start from the moved position, and the
            // bounds must cover it, or nearby triangles could be passed over.
            Include(q_[i] = Apply(frame_.inverse, T::Load(position_[i])));
            moved = true;
        }
        return moved;
    }

private:
    // True when the boxes [aLo, aHi] and [bLo, bHi] are more than reach apart on an axis.
    static bool Outside(const Vec3& aLo, const Vec3& aHi, const Vec3& bLo, const Vec3& bHi, float reach) {
        return aHi.x < bLo.x - reach || aLo.x > bHi.x + reach || aHi.y < bLo.y - reach ||
               aLo.y > bHi.y + reach || aHi.z < bLo.z - reach || aLo.z > bHi.z + reach;
    }
    // Widens the bounds of the chunk's points (they only grow, which keeps them a bound).
    void Include(const Vec3& p) {
        // The first point sets both corners, as they hold nothing usable before any_ is true.
        lo_ = any_ ? Vec3{std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)} : p;
        hi_ = any_ ? Vec3{std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)} : p;
        any_ = true;
    }

    // Held by reference, so the frame has to outlive the chunk; callers build it before their
    // chunk loop.
    const MeshFrame& frame_;
    std::size_t first_;
    std::size_t size_;
    float* position_[Size] = {};
    Vec3 q_[Size];
    Vec3 lo_, hi_;
    bool any_ = false;
};

} // namespace

// Each collider's points are taken into a space where the ellipsoid is a unit sphere around the
// origin. Points inside are pushed out along their direction from the centre and brought back to
// the owner's space.
void CollideTetherEllipsoids(Tether& payload) {
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    for (const Tether::Collider& collider : payload.colliders) {
        GameObject* object = T::Live(collider.object);
        const EllipsoidCollider* ellipsoid = object ? EllipsoidOf(*object) : nullptr;
        if (!ellipsoid || !UsableRadii(ellipsoid->values))
            continue;
        // The payload keeps the three radii first and then the centre, in the collider object's
        // own space.
        const Vec3 radii{ellipsoid->values[0], ellipsoid->values[1], ellipsoid->values[2]};
        const Vec3 centre{ellipsoid->values[3], ellipsoid->values[4], ellipsoid->values[5]};
        const TransformValue& u = object->worldTransform;
        // Compose applies its left side first: owner space to world, world to the object, centre
        // to the origin, then division by the radii. The order matters, as scaling before the
        // shift would misplace the centre.
        const TransformValue toUnit =
            Compose(Compose(Compose(owner->worldTransform, RigidInverse(u)), TranslateBy(-centre)),
                    ScaleBy({1.0f / radii.x, 1.0f / radii.y, 1.0f / radii.z}));
        const TransformValue fromUnit =
            Compose(Compose(Compose(ScaleBy(radii), TranslateBy(centre)), u), payload.ownerInverse);
        // Leaves out the radii and the centre, since only the direction of the contact is carried
        // through it.
        const TransformValue normalFrame = Compose(u, payload.ownerInverse);
        for (Tether::Point& point : payload.points) {
            if (point.pinned || !T::Live(point.object))
                continue;
            float* position = TetherPointPosition(point);
            if (!position)
                continue;
            Vec3 q = Apply(toUnit, T::Load(position));
            const float q2 = Math::Dot(q, q);
            // Outside points are left alone, and the exact centre has no direction to be pushed
            // in. The negated form also skips NaN.
            if (!(q2 > 0.0f && q2 < 1.0f))
                continue;
            // Stretches q to length 1: (0, 0, 0.5) has q2 = 0.25 and becomes (0, 0, 1), which a z
            // radius of 3 then places 3 from the centre.
            q = q * (1.0f / std::sqrt(q2));
            T::Store(position, Apply(fromUnit, q));
            Vec3 normal;
            Tf::RotateScaleVector(normal, normalFrame.matrix, normalFrame.flags, q);
            DampTetherContact(payload, point, normal);
        }
    }
}

// Goes through the owner's contacts, leaving out the owner and the anchor it hangs from. When
// several objects move points, lastContact ends as the last of them in list order.
void CollideTetherNearbyObjects(Tether& payload, float dt) {
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    const GameObject* anchor = TetherAnchor(payload);
    for (std::size_t i = 0; i < owner->contacts.size(); ++i) {
        GameObject* object = T::Live(owner->contacts[i]);
        if (!object || object == owner || object == anchor)
            continue;
        if (CollideTetherObjectShapes(payload, *object, dt))
            payload.lastContact = T::Share(object);
    }
}

// Flags, the collision set and the rough bounds are checked before any shape is tested. Each
// enabled part then works on the positions the parts before it left behind.
bool CollideTetherObjectShapes(Tether& payload, GameObject& object, float dt) {
    GameObject* owner = T::Live(payload.owner);
    const Collision::CollisionSet* set = object.collisionSet;
    if (!owner || !(object.flagWord & vur::ziz::ObjectFlags::TriangleSets) ||
        object.collisionBytes.disabled || !set || !TetherBoundsOverlap(*owner, object))
        return false;
    const TransformValue& world = object.worldTransform;
    bool touched = false;
    const std::size_t slots = std::min({std::size_t{set->partCount}, set->parts.size(), MostShapeSlots});
    for (std::size_t i = 0; i < slots; ++i) {
        const Collision::CollisionPart* shape = set->parts[i];
        if (!set->Enabled(i) || !shape)
            continue;
        const float* v = shape->parameters;
        switch (shape->kind) {
        case Collision::PartKind::Box:
            // A box stores its upper corner first, so values 3 to 5 are passed as the minimum and
            // 0 to 2 as the maximum.
            if (shape->parameterCount >= 6)
                touched |= CollideTetherBox(payload, Compose(world, payload.ownerInverse), {v[3], v[4], v[5]},
                                            {v[0], v[1], v[2]});
            break;
        case Collision::PartKind::Sphere:
            // The centre goes through world space into the owner's space, while the radius takes
            // only the object's own scale.
            if (shape->parameterCount >= 4)
                touched |= CollideTetherSphere(payload,
                                               Apply(payload.ownerInverse, Apply(world, {v[0], v[1], v[2]})),
                                               v[3] * LargestRowScale(world));
            break;
        case Collision::PartKind::Cylinder: {
            if (payload.hasPairedPoints)
                return false;
            if (shape->parameterCount < 5)
                break;
            Vec3 centre = Apply(world, {v[0], v[1], v[2]});
            float radius = v[3];
            // A moving object's cylinder is widened to cover the path of this step. At velocity
            // (3, 0, 0) and dt 0.1, the centre goes back 0.3 in x and a radius of 0.5 grows to
            // 0.8: the front edge stays put and the rear reaches 0.6 further back.
            if ((object.flagWord & vur::ziz::ObjectFlags::Dynamics) && object.dynamics) {
                const Vec3 m = object.dynamics->Velocity() * dt;
                radius += Math::Length3(m);
                centre = centre - m;
            }
            touched |= CollideTetherCylinder(payload, Apply(payload.ownerInverse, centre), radius, v[4]);
            break;
        }
        case Collision::PartKind::Mesh: {
            // Built once per part and shared by its chunks, which saves repeating the inversion
            // for every 64 points.
            const MeshFrame frame(object, payload);
            for (std::size_t first = 0; first < payload.points.size(); first += MeshChunk::Size) {
                MeshChunk chunk(payload, frame, first);
                // A shape with cells is tested through the triangle lists of their entries; one
                // without is tested group by group in full. The |= evaluates its right side even
                // after a hit, so no later list is skipped.
                if (!shape->cells.empty()) {
                    for (const Collision::MeshCell& cell : shape->cells)
                        for (const Collision::CellEntry& entry : cell.entries)
                            if (entry.group < shape->groups.size())
                                touched |= chunk.Test(payload, *shape, entry.group,
                                                      TrianglesBefore(*shape, entry.group), &entry.triangles);
                } else {
                    for (std::uint32_t j = 0; j < shape->groups.size(); ++j)
                        touched |= chunk.Test(payload, *shape, j, TrianglesBefore(*shape, j), nullptr);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return touched;
}

// A rough test that turns the owner's bounds into a world-space sphere and compares it with the
// object's box or sphere. Sphere bounds hold a centre and a radius, box bounds a lower and an
// upper corner.
bool TetherBoundsOverlap(const GameObject& owner, const GameObject& object) {
    const float* b = owner.bounds.working;
    Vec3 centre;
    float radius;
    if (vur::ziz::BoundsAreSphere(owner.bounds)) {
        centre = Apply(owner.worldTransform, {b[0], b[1], b[2]});
        radius = b[3];
    } else {
        // The sphere around a box has half its diagonal as radius: half sizes of 3, 4 and 0 give
        // 5.
        const Vec3 half{(b[3] - b[0]) / 2, (b[4] - b[1]) / 2, (b[5] - b[2]) / 2};
        centre = Apply(owner.worldTransform, {b[0] + half.x, b[1] + half.y, b[2] + half.z});
        radius = Math::Length3(half);
    }
    radius *= LargestRowScale(owner.worldTransform);
    const float* o = object.bounds.working;
    if (!vur::ziz::BoundsAreSphere(object.bounds)) {
        const Vec3 at = object.worldTransform.matrix.Translation();
        const float c[3] = {centre.x, centre.y, centre.z};
        const float p[3] = {at.x, at.y, at.z};
        for (int i = 0; i < 3; ++i) {
            const float lo = p[i] + o[i];
            const float hi = p[i] + o[3 + i];
            // The gap on an axis is 0 while the centre lies between the faces. Axes are judged one
            // by one, so this accepts a little more than a true distance test: gaps of 0.8 on two
            // axes pass for a radius of 1, though the corner is about 1.13 away.
            const float distance = c[i] < lo ? lo - c[i] : (c[i] > hi ? c[i] - hi : 0.0f);
            if (!(distance <= radius))
                return false;
        }
        return true;
    }
    const Vec3 other = Apply(object.worldTransform, {o[0], o[1], o[2]});
    const float sum = radius + o[3] * LargestRowScale(object.worldTransform);
    const Vec3 d = other - centre;
    // Squares are compared to avoid a root. Spheres that just touch do not overlap here, whereas
    // the box test above accepts a gap equal to the radius.
    return Math::Dot(d, d) < sum * sum;
}

// Works in the box's own space, where the faces are aligned with the axes, and moves an inside
// point straight out through the nearest face.
bool CollideTetherBox(Tether& payload, const TransformValue& box, const Vec3& min, const Vec3& max) {
    const TransformValue inverse = Inverse(box);
    bool moved = false;
    for (Tether::Point& point : payload.points) {
        float* position = FreePosition(point);
        if (!position)
            continue;
        Vec3 g = Apply(inverse, T::Load(position));
        float c[3] = {g.x, g.y, g.z};
        const float lo[3] = {min.x, min.y, min.z};
        const float hi[3] = {max.x, max.y, max.z};
        bool inside = true;
        // Strict comparisons make a point lying on a face count as outside, so it is not handled
        // again.
        for (int i = 0; i < 3; ++i)
            inside = inside && c[i] > lo[i] && c[i] < hi[i];
        if (!inside)
            continue;
        // Faces -x, +x, -y, +y, -z, +z; a later face wins only when strictly nearer.
        int face = 0;
        // Face f belongs to axis f / 2, and an odd f is the upper side. In a box from -1 to 1, the
        // point (0.9, 0.2, 0) is 1.9 from face 0 and 0.1 from face 1, so face 1 wins and only x
        // changes, to 1.
        float nearest = c[0] - lo[0];
        for (int f = 1; f < 6; ++f) {
            const int axis = f / 2;
            const float distance = (f % 2) ? hi[axis] - c[axis] : c[axis] - lo[axis];
            if (distance < nearest) {
                nearest = distance;
                face = f;
            }
        }
        const int axis = face / 2;
        c[axis] = (face % 2) ? hi[axis] : lo[axis];
        T::Store(position, Apply(box, {c[0], c[1], c[2]}));
        float n[3] = {0.0f, 0.0f, 0.0f};
        n[axis] = (face % 2) ? 1.0f : -1.0f;
        DampTetherContact(payload, point, {n[0], n[1], n[2]});
        moved = true;
    }
    return moved;
}

// Expects centre and radius in the owner's space already.
bool CollideTetherSphere(Tether& payload, const Vec3& centre, float radius) {
    bool moved = false;
    for (Tether::Point& point : payload.points) {
        float* position = FreePosition(point);
        if (!position)
            continue;
        const Vec3 d = T::Load(position) - centre;
        const float length = Math::Length3(d);
        // A point exactly at the centre is left there, as it has no outward direction and the
        // division below would be by zero.
        if (!(radius > length && length > 0.0f))
            continue;
        // Scales the offset to the radius: with radius 2 and a distance of 0.5 the factor is 4,
        // which puts the point on the surface.
        const Vec3 p = centre + d * (radius / length);
        T::Store(position, p);
        point.previous = p; // the contact takes all of the point's velocity
        moved = true;
    }
    return moved;
}

// The cylinder stands along the z axis of the owner's space, reaching halfHeight above and below
// c. An inside point leaves by the top, the bottom or the side, whichever is nearest.
bool CollideTetherCylinder(Tether& payload, const Vec3& c, float radius, float halfHeight) {
    bool moved = false;
    for (Tether::Point& point : payload.points) {
        float* position = FreePosition(point);
        if (!position)
            continue;
        Vec3 p = T::Load(position);
        if (!(p.z > c.z - halfHeight && p.z < c.z + halfHeight))
            continue;
        const float dx = p.x - c.x;
        const float dy = p.y - c.y;
        const float g = std::sqrt(dx * dx + dy * dy);
        if (!(radius > g))
            continue;
        // Depth is the way out through the side. With radius 1, half height 2 and a point 0.4 from
        // the axis and 1.9 above c, the ways out are 0.6 sideways, 0.1 up and 3.9 down, so the
        // point rises by 0.1.
        const float depth = radius - g;
        const float top = c.z + halfHeight - p.z;
        const float bottom = p.z - (c.z - halfHeight);
        Vec3 normal;
        if (top < depth && top < bottom) {
            p.z += top;
            normal = {0.0f, 0.0f, 1.0f};
        } else if (bottom < depth && bottom < top) {
            p.z -= bottom;
            // The sideways push divides by g, so it needs a point off the axis.
            normal = {0.0f, 0.0f, -1.0f};
        } else if (g > 0.0f) {
            p.x += dx / g * depth;
            p.y += dy / g * depth;
            normal = {dx / g, dy / g, 0.0f};
        }
        T::Store(position, p);
        DampTetherContact(payload, point, normal);
        moved = true;
    }
    return moved;
}

// Tests a single block against all points and builds its own frame on each call. The caller
// supplies the block's first normal, as TrianglesBefore computes it, and a null list means all of
// the block's triangles.
bool CollideTetherMesh(Tether& payload, const GameObject& object, const Collision::CollisionPart& shape,
                       std::uint32_t block, std::uint32_t normalBase,
                       const std::vector<std::uint16_t>* triangles) {
    const MeshFrame frame(object, payload);
    bool moved = false;
    for (std::size_t first = 0; first < payload.points.size(); first += MeshChunk::Size) {
        MeshChunk chunk(payload, frame, first);
        moved |= chunk.Test(payload, shape, block, normalBase, triangles);
    }
    return moved;
}

} // namespace Engine::World::Components
