/*
 * Records where an object stands on another object's shape and later decides whether it still
 * stands there. Capture stores the support centre and normal in the objects' own frames, then runs
 * Retest at once to fill valid. Retest carries the centre from A's frame through the world into
 * B's, asks Support for a point and direction on the shape, and checks slope, side and distance
 * back in world space. Scale is left out of the stored points, so the axis scales must still equal
 * the captured ones. ApproachTest uses no anchor: it judges by the velocities in the dynamics
 * states.
 */
#include "collision/contacts/Contact.h"

#include "ai/machine/ValueTypes.h"
#include "collision/contacts/StepAccess.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
using vur::ziz::GameObject;
namespace Transform = Math::Transform;

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Compared exactly: the stored points leave out scale, so even a tiny rescale invalidates the
// anchor.
bool SameScales(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The transposed rotation rows applied to a world direction (identity without rotation and scale).
Vec3 ToLocalDirection(const GameObject& object, const Vec3& v) {
    const World::TransformValue& t = object.worldTransform;
    if (!t.flags.hasRotation && !t.flags.hasScale)
        return v;
    return {Dot(v, t.matrix.Axis(0)), Dot(v, t.matrix.Axis(1)), Dot(v, t.matrix.Axis(2))};
}

// The point in the object's frame by its rotation and translation only.
Vec3 ToLocalPointUnscaled(const GameObject& object, const Vec3& p) {
    Transform::Flags flags = object.worldTransform.flags;
    flags.hasScale = 0;
    Vec3 out;
    Transform::InverseTransformPoint(out, object.worldTransform.matrix, flags, p);
    return out;
}

Vec3 ToWorldPointUnscaled(const GameObject& object, const Vec3& p) {
    Vec3 out;
    Transform::TransformPointUnscaled(out, object.worldTransform.matrix, object.worldTransform.flags, p);
    return out;
}

// The triangle's point nearest q: its projection when that lies inside, else the nearest of V0 and the
// edges' closest points.
Vec3 TriangleSupport(const TriangleDescriptor& t, const Vec3& q) {
    const Vec3 v[3] = {t.v0, t.v1, t.v2};
    const Vec3 n = Math::Cross(t.v1 - t.v0, t.v2 - t.v0);
    const double nn =
        static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z;
    // A degenerate triangle has a zero normal; skipping the projection avoids a division by zero
    // and leaves the answer to the edges below.
    if (nn > 0.0) {
        const double s =
            (static_cast<double>(n.x) * (q.x - t.v0.x) + static_cast<double>(n.y) * (q.y - t.v0.y) +
             static_cast<double>(n.z) * (q.z - t.v0.z)) /
            nn;
        const Vec3 x{static_cast<float>(q.x - s * n.x), static_cast<float>(q.y - s * n.y),
                     static_cast<float>(q.z - s * n.z)};
        bool inside = true;
        // For a point inside, each edge crossed with the vector to the point runs along n. A zero
        // dot counts as inside, so points exactly on an edge are accepted.
        for (int k = 0; k < 3 && inside; ++k)
            inside = Dot(Math::Cross(v[(k + 1) % 3] - v[k], x - v[k]), n) >= 0.0f;
        if (inside)
            return x;
    }
    Vec3 best = t.v0;
    const Vec3 d0 = q - t.v0;
    double bestDistance = Dot(d0, d0);
    for (int k = 0; k < 3; ++k) {
        const Vec3& a = v[k];
        const Vec3 e = v[(k + 1) % 3] - a;
        const double ee = Dot(e, e);
        // A zero-length edge yields its start vertex. The clamp keeps the point on the edge: with
        // a at the origin, e = (2, 0, 0) and q = (3, 1, 0), u is 6 / 4 = 1.5, clamped to 1, which
        // gives c = (2, 0, 0) and a squared distance of 2.
        double u = ee > 0.0 ? Dot(q - a, e) / ee : 0.0;
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        const Vec3 c{static_cast<float>(a.x + u * e.x), static_cast<float>(a.y + u * e.y),
                     static_cast<float>(a.z + u * e.z)};
        const Vec3 dc = q - c;
        const double distance = Dot(dc, dc);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

// The support point and direction of the shape for q (B's frame); false when the shape cannot support.
bool Support(const ContactAnchor& anchor, const Vec3& q, Vec3& s, Vec3& d) {
    switch (anchor.shape.index()) {
    case 1: {
        const TriangleDescriptor& t = std::get<TriangleDescriptor>(anchor.shape);
        if (!Finite(t.v0) || !Finite(t.v1) || !Finite(t.v2))
            return false;
        s = TriangleSupport(t, q);
        // The direction is the captured normal, not q - s, so Retest's side check can tell a
        // centre that has sunk below the face from one above it.
        d = anchor.normal;
        return true;
    }
    case 2: {
        const SphereDescriptor& sphere = std::get<SphereDescriptor>(anchor.shape);
        if (!Finite(sphere.centre) || !std::isfinite(sphere.radius) || !(sphere.radius > 0.0f))
            return false;
        const Vec3 e = q - sphere.centre;
        const float length = Math::Length3(e);
        // A centre on or inside the sphere has no support. With radius 2 and q 3 above the centre,
        // s lies 2 above it and the gap that Retest measures is 1.
        if (!(length > sphere.radius))
            return false;
        s = sphere.centre + e * (sphere.radius / length);
        d = e;
        return true;
    }
    case 3: {
        const BoxDescriptor& box = std::get<BoxDescriptor>(anchor.shape);
        if (!Finite(box.min) || !Finite(box.max) || !(box.min.x <= box.max.x) || !(box.min.y <= box.max.y) ||
            !(box.min.z <= box.max.z))
            return false;
        // Clamping gives the box's nearest point. A q inside the box is its own nearest point, so
        // d is zero and Retest rejects it by the length check.
        s = {std::fmin(std::fmax(q.x, box.min.x), box.max.x), std::fmin(std::fmax(q.y, box.min.y), box.max.y),
             std::fmin(std::fmax(q.z, box.min.z), box.max.z)};
        d = q - s;
        return true;
    }
    default:
        // No shape: std::get of a missing alternative would throw the bad-variant-access error.
        return false;
    }
}

Vec3 ApproachVelocity(const GameObject* object) {
    const World::Dynamics::State* dyn = object ? DynamicsOf(*object) : nullptr;
    // Without dynamics, or with inactive or suspended dynamics, an object counts as standing
    // still.
    if (!dyn || !(dyn->recordFlags & World::Dynamics::Flags::Active) ||
        (dyn->recordFlags & World::Dynamics::Flags::Suspended))
        return {};
    return dyn->Velocity();
}

} // namespace

bool IsPlayerObject(const GameObject* object) {
    // The null test keeps a null object from comparing equal to a null lookup result.
    return object && World::Objects::FromToken(AI::Designated.slot[0]) == object;
}

void ContactAnchor::Capture(ContactAnchor& anchor, GameObject* a, GameObject* b, const Vec3& supportCentre,
                            float supportDistance, const Vec3& normal, float floorCosine,
                            const ShapeDescriptor& shape) {
    anchor.objectA = World::Objects::SharedFromPointer(a);
    anchor.objectB = World::Objects::SharedFromPointer(b);
    if (a) {
        Transform::Flags flags{a->worldTransform.flags.hasTranslation, a->worldTransform.flags.hasRotation,
                               0};
        Transform::InverseTransformPoint(anchor.point, a->worldTransform.matrix, flags, supportCentre);
    }
    // Without B there is no frame to turn into, so the normal stays in world space.
    anchor.normal = b ? ToLocalDirection(*b, normal) : normal;
    anchor.scaleA = a ? AxisScales(*a) : Vec3{1, 1, 1};
    anchor.scaleB = b ? AxisScales(*b) : Vec3{1, 1, 1};
    anchor.supportDistance = supportDistance;
    anchor.floorCosine = floorCosine;
    anchor.shape = shape;
    Vec3 scratch;
    // This must come last, since Retest reads the fields set above. An anchor with no shape ends
    // up with valid 0.
    anchor.valid = Retest(anchor, a, scratch) ? 1 : 0;
}

bool ContactAnchor::Retest(const ContactAnchor& anchor, const GameObject* object, Vec3& supportNormal) {
    const GameObject* a = World::Objects::LiveGet(anchor.objectA);
    const GameObject* b = World::Objects::LiveGet(anchor.objectB);
    // The query must name the anchor's own A; asking on behalf of B fails. A must be listed and
    // enabled, B only enabled.
    if (!a || !b || object != a || !IsListed(*a) || !IsEnabled(*a) || !IsEnabled(*b))
        return false;
    if (!SameScales(AxisScales(*a), anchor.scaleA) || !SameScales(AxisScales(*b), anchor.scaleB))
        return false;
    if (!std::isfinite(anchor.supportDistance) || !(anchor.supportDistance > 0.0f) ||
        !std::isfinite(anchor.floorCosine))
        return false;
    const Vec3 w = ToWorldPointUnscaled(*a, anchor.point);
    if (!Finite(w))
        return false;
    const Vec3 q = ToLocalPointUnscaled(*b, w);
    if (!Finite(q))
        return false;
    Vec3 s;
    Vec3 d;
    if (!Support(anchor, q, s, d))
        return false;
    const Vec3 supportPoint = ToWorldPointUnscaled(*b, s);
    Math::Transform::RotateVector(supportNormal, b->worldTransform.matrix, b->worldTransform.flags, d);
    if (!Finite(supportPoint) || !Finite(supportNormal))
        return false;
    const float length = Math::Length3(supportNormal);
    // The slope is judged by the cosine stored at capture, so a later change of FloorThreshold
    // does not affect this anchor. A direction (0, 3, 4) has length 5 and cosine 0.8, which passes
    // 0.5. The negated comparisons also reject NaN.
    if (!(length > 0.0f) || !(supportNormal.z / length >= anchor.floorCosine))
        return false;
    const Vec3 f = w - supportPoint;
    if (!(Dot(supportNormal, f) >= 0.0f))
        return false;
    // This is an upper bound only, with a slack of 0.001: a support distance of 0.5 accepts gaps
    // up to 0.501. Squaring in double avoids a root and keeps the slack from being lost to
    // rounding.
    const double reach = static_cast<double>(anchor.supportDistance) + 0.001;
    return static_cast<double>(Dot(f, f)) <= reach * reach;
}

bool ApproachTest(const GameObject* a, const GameObject* b, const Vec3& n) {
    if (!a)
        return false;
    const Vec3 va = ApproachVelocity(a);
    // An attached A is measured by its own velocity alone, as if its parent stood still.
    const Vec3 vb = (!b || AttachedParent(*a) == b) ? Vec3{} : ApproachVelocity(b);
    const Vec3 v = va - vb;
    if (!Finite(v))
        return false;
    // Level or downward relative motion counts as approaching, whatever the normal is.
    if (v.z <= 0.0f)
        return true;
    // Rounding slack in proportion to the terms of the dot product. Climbing along a slope with n
    // = (0.6, 0, 0.8) and v = (-4, 0, 3) gives -2.4 + 2.4, about 0, and still counts as contact; v
    // = (0, 0, 3) gives 2.4 and does not.
    const float tolerance =
        (std::fabs(n.x * v.x) + std::fabs(n.y * v.y) + std::fabs(n.z * v.z)) * 9.5367431640625e-07f;
    return Dot(n, v) <= tolerance;
}

} // namespace Engine::Collision
