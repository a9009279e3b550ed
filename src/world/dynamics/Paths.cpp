/*
 * Holds an object on a path, either a straight segment or a curve that rounds a corner.
 * IntegratePosition moves the object freely first; ApplyPathConstraint then snaps it back, stores
 * the path's direction there and keeps only the momentum along it. That direction also steers the
 * displacement of the next step.
 */
#include "core/math/Cubic.h"
#include "world/dynamics/Dynamics.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Dynamics {

using Math::Vec3;

namespace {

bool AnyAbove(const Vec3& v, float limit) {
    return std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit;
}

} // namespace

void ApplyPathConstraint(vur::ziz::GameObject& o, State& s) {
    if (!s.path)
        return;
    PathConstraint& path = *s.path;
    if (path.mode == 1) {
        SnapToSegment(o, path);
    } else if (path.mode == 2) {
        const CornerPoint point = SnapToCornerCurve(o.worldTransform.matrix.Translation(), path.pointA,
                                                    path.pointB, path.corner, path.cornerDistance);
        o.worldTransform.matrix.SetTranslation(point.position);
        // The tangent is present because withTangent defaults to true.
        path.direction = Math::Normalize3(*point.tangent);
    }
    if (path.mode == 0)
        return;
    const Vec3 u = s.Velocity();
    // With direction (1, 0, 0) a velocity of (3, 4, 0) leaves 3 along x, turned back into
    // momentum. A zero direction, from a segment without length, stops the object.
    if (AnyAbove(u, 0.0001f))
        s.momentum = path.direction * Math::Dot(path.direction, u) * (1.0f / s.inverseMass);
}

void SnapToSegment(vur::ziz::GameObject& o, PathConstraint& path) {
    const Vec3 span = path.pointB - path.pointA;
    const float length = Math::Length3(span);
    // A segment whose ends coincide holds the object at A and has no direction.
    const Vec3 n = length != 0.0f ? span * (1.0f / length) : Vec3{};
    const float h = Math::Dot(o.worldTransform.matrix.Translation() - path.pointA, n);
    // The clamp keeps the object between the ends: on a segment of length 10, a projection of 12
    // gives B and one of -2 gives A.
    o.worldTransform.matrix.SetTranslation(path.pointA + n * std::min(length, std::max(0.0f, h)));
    path.direction = n;
}

CornerPoint SnapToCornerCurve(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, float distance,
                              bool withTangent) {
    const Vec3 dirB = Math::Normalize3(b - c);
    const Vec3 dirA = Math::Normalize3(a - c);
    Math::Transform::Value frame = Math::Transform::Value::Identity();
    // The corner is the origin, x runs from A's side to B's and y along the bisector. The legs
    // must not be parallel, since x needs their difference and y their sum.
    const Vec3 x = Math::Normalize3(dirB - dirA);
    const Vec3 y = Math::Normalize3(dirB + dirA);
    frame.SetAxis(0, x);
    frame.SetAxis(1, y);
    frame.SetAxis(2, Math::Cross(x, y));
    frame.SetTranslation(c);
    Math::Transform::Flags flags;
    flags.hasTranslation = 1;
    flags.hasRotation = 1;

    // The curve meets the leg towards A (and by symmetry the one towards B) at the corner distance.
    Vec3 leg;
    Math::Transform::InverseTransformPoint(leg, frame, flags, c + dirA * distance);
    // The parabola y = k x^2 + leg.y / 2 passes through the leg point with the leg's own slope.
    // For a leg point (-1, 1), k is 0.5, the height there 0.5 + 0.5 = 1 and the slope -1.
    const float k = leg.y / (2.0f * leg.x * leg.x);
    Vec3 local;
    Math::Transform::InverseTransformPoint(local, frame, flags, p);
    const Vec3 foot = Math::ClosestPointOnParabola({local.x, local.y, 0.0f}, k, leg.y / 2.0f);

    CornerPoint out;
    out.position = c + x * foot.x + y * foot.y;
    // Not of unit length; the caller normalizes it.
    if (withTangent)
        out.tangent = x + y * (2.0f * k * foot.x);
    return out;
}

} // namespace Engine::World::Dynamics
