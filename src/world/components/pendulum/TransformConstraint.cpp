/*
 * Simulates a mass on a rigid rod around an anchor and turns a transform to follow the rod.
 * InitTransformConstraint captures the offset, rod length and aim axis that the solver then relies
 * on. Offset and velocity are kept in the anchor's frame, while forces and the target are in world
 * space. Each solve builds a velocity, bends it by the limits, moves the mass, restores the rod
 * length and aims the chosen axis. Target and state are written together at the end or not at all.
 */
#include "world/components/pendulum/TransformConstraint.h"

#include "core/math/Angles.h"
#include "core/math/Transform.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {
namespace {

using Math::Vec3;
namespace T = Math::Transform;

// v without its part along n; nothing is removed when n is the zero vector.
Vec3 WithoutPartAlong(const Vec3& v, const Vec3& n) {
    const float nn = Math::Dot(n, n);
    if (nn == 0.0f)
        return v;
    return v - n * (Math::Dot(v, n) / nn);
}

// Stops the velocity moving further out through the plane.
void KeepInside(Vec3& v, const Vec3& plane) {
    // For plane (0, 0, 1) the velocity (3, 0, -2) becomes (3, 0, 0), so sliding along the plane
    // goes on. The mass itself is not moved back.
    if (Math::Dot(plane, v) < 0.0f && Math::Dot(plane, plane) != 0.0f)
        v = v - plane * (Math::Dot(v, plane) / Math::Dot(plane, plane));
}

// n is the unit rod direction, and a negative dot product means it lies outside that plane.
// Outside b or a, the outward velocity is simply stopped. Inside both, d is tried before c, and
// the one crossed is paired with b or a to slow the motion instead.
void ApplyLimit(const TransformConstraintLimit& limit, const Vec3& n, Vec3& v) {
    const float dA = Math::Dot(limit.a, n);
    const float dB = Math::Dot(limit.b, n);
    if (dB < 0.0f) {
        KeepInside(v, limit.b);
        if (dA < 0.0f)
            KeepInside(v, limit.a);
        return;
    }
    if (dA < 0.0f) {
        KeepInside(v, limit.a);
        return;
    }
    const Vec3* x = nullptr;
    const Vec3* y = nullptr;
    float t = 0.0f;
    const float dD = Math::Dot(limit.d, n);
    if (dD < 0.0f) {
        const float den = std::fabs(Math::Dot(limit.d, limit.b));
        // A zero denominator would make the ratio below infinite, so the limit falls back to
        // stopping the velocity at b alone.
        if (den == 0.0f) {
            KeepInside(v, limit.b);
            return;
        }
        x = &limit.b;
        y = &limit.d;
        t = -dD / den;
    } else {
        const float dC = Math::Dot(limit.c, n);
        if (dC >= 0.0f)
            return;
        const float den = std::fabs(Math::Dot(limit.a, limit.c));
        if (den == 0.0f) {
            KeepInside(v, limit.a);
            return;
        }
        x = &limit.a;
        y = &limit.c;
        t = -dC / den;
    }
    // Acts only while the mass still moves out through y. The part along x is replaced by t times
    // itself: for a unit x with dD = -0.2 and den = 0.8, t is 0.25 and a speed of -4 along x
    // becomes -1.
    if (Math::Dot(*y, v) < 0.0f) {
        const float q = Math::Dot(*x, v);
        v = WithoutPartAlong(v, *x);
        v = v + *x * (q * t);
    }
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const T::Value& value) {
    for (const auto& row : value.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    return true;
}

} // namespace

void SolveTransformConstraint(TransformConstraint& state, TransformValue& target, const TransformValue& base,
                              const TransformValue& anchor, const Vec3& force, float dt, bool rewinding) {
    if (dt == 0.0f || !std::isfinite(dt))
        return;
    TransformValue inv = Inverse(anchor);
    const float sign = rewinding ? -1.0f : 1.0f;
    const Vec3 anchorPosition = anchor.matrix.Translation();

    // The anchor's displacement since the last step, reversed, in its current frame, without its part
    // along the rod.
    Vec3 motion;
    T::RotateScaleVector(motion, inv.matrix, inv.flags,
                         (state.previousAnchorPosition - anchorPosition) * sign);
    // Makes the mass lag behind a moving anchor. With an unrotated, unscaled anchor moved by (1,
    // 0, 0) and the rod along z, motion is (-1, 0, 0); inertia 0.5 and dt 0.1 turn that into a
    // velocity of -5 along x.
    motion = WithoutPartAlong(motion, Math::Normalize3(state.offset));

    Vec3 gravity = state.gravity;
    if (state.gravityInAnchorFrame == 1)
        T::RotateScaleVector(gravity, anchor.matrix, anchor.flags, state.gravity);
    Vec3 acceleration;
    T::RotateScaleVector(acceleration, inv.matrix, inv.flags, force + gravity);

    const Vec3 pushed = motion * state.inertia;
    Vec3 velocity = state.velocity + Vec3{pushed.x / dt, pushed.y / dt, pushed.z / dt} + acceleration * dt;

    const Vec3 n = Math::Normalize3(state.offset);
    // The limits act one after another on the same velocity, so their order can matter. They all
    // test the rod direction from before the move.
    for (const TransformConstraintLimit& limit : state.limits)
        ApplyLimit(limit, n, velocity);

    // Advance, then put the mass back on the rod's sphere and take the same amount off the velocity.
    Vec3 p = state.offset + velocity * (dt * state.stepScale);
    const float length = Math::Length3(p);
    const Vec3 dir = Math::Normalize3(p);
    // With a rod of 5 and a new length of 5.2, the mass is pulled in by 0.2, and at dt 0.1 the
    // velocity loses 2 along the rod. A mass too close is pushed out the same way.
    const float excess = length - state.rodLength;
    p = p - dir * excess;
    const Vec3 correction = dir * excess;
    velocity = velocity - Vec3{correction.x / dt, correction.y / dt, correction.z / dt};

    Vec3 w;
    T::TransformPoint(w, anchor.matrix, anchor.flags, p);

    TransformValue result = target;
    result.matrix.SetTranslation(w);
    // The mass is placed by the translation row, so it must count.
    if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f)
        result.flags.hasTranslation = 1;

    // Compares addresses, not values. A caller may pass one object as both base and target; the
    // turn then builds on the target's present orientation instead of on a separate rest
    // orientation.
    const TransformValue& startFrom = &base == &target ? result : base;
    T::Flags relativeFlags;
    const T::Value relative =
        T::Product(startFrom.matrix, startFrom.flags, anchor.matrix, anchor.flags, relativeFlags);

    // Turn the aim axis towards the rod by the arcsine of the cross product's length, which never
    // exceeds a quarter turn.
    Vec3 toAnchor = anchorPosition - w;
    if (state.aimAway)
        toAnchor = -toAnchor;
    const Vec3 d = Math::Normalize3(toAnchor);
    // Keeps the stored axis a valid row index whatever value the state holds.
    const int axis = std::clamp(state.aimAxis, 0, 2);
    const Vec3 r = relative.Axis(axis);
    const Vec3 cross = Math::Cross(r, d);
    // The clamp stops rounding just above 1 from giving NaN. Axes 30 degrees apart give a length
    // of 0.5 and a turn of 30; 150 degrees apart gives 30 as well, which is why aimAway has to
    // pick the nearer direction.
    const float theta = std::asin(std::clamp(Math::Length3(cross), -1.0f, 1.0f));
    const Vec3 k = Math::Normalize3(cross);
    float s = 0.0f, c = 1.0f;
    Math::SinCos(s, c, theta);
    const float v = 1.0f - c;
    // Rotation about k by theta, laid out for row vectors. When the axis already lies on the rod,
    // s and v are 0 and c is 1, which leaves the identity for any finite k.
    T::Value turn = T::Value::Identity();
    turn.m[0][0] = v * k.x * k.x + c;
    turn.m[0][1] = s * k.z + v * k.x * k.y;
    turn.m[0][2] = v * k.x * k.z - s * k.y;
    turn.m[1][0] = v * k.x * k.y - s * k.z;
    turn.m[1][1] = v * k.y * k.y + c;
    turn.m[1][2] = s * k.x + v * k.y * k.z;
    turn.m[2][0] = s * k.y + v * k.x * k.z;
    turn.m[2][1] = v * k.y * k.z - s * k.x;
    turn.m[2][2] = v * k.z * k.z + c;
    const T::Flags turnFlags{0, 1, 0};
    T::MultiplyRotation(result.matrix, result.flags, relative, relativeFlags, turn, turnFlags);
    // Set again after the rotation product, so the mass position holds whatever that call left in
    // the translation row.
    result.matrix.SetTranslation(w);

    if (!Finite(result.matrix) || !Finite(velocity))
        return;
    target = result;
    state.offset = p;
    state.velocity = velocity;
    state.previousAnchorPosition = anchorPosition;
}

// world and local must describe the same placement, local being relative to the anchor, because
// the rod comes from one and the aim from the other. The return value says whether the aim axis
// points away from the anchor, not whether the capture worked.
bool InitTransformConstraint(TransformConstraint& state, const TransformValue& world,
                             const TransformValue& local, const TransformValue& anchor) {
    state.previousAnchorPosition = anchor.matrix.Translation();
    state.offset = local.matrix.Translation();
    state.velocity = {};
    state.rodLength = Math::Length3(state.offset);
    const Vec3 d = anchor.matrix.Translation() - world.matrix.Translation();
    const float x = Math::Dot(d, world.matrix.Axis(0));
    const float y = Math::Dot(d, world.matrix.Axis(1));
    const float z = Math::Dot(d, world.matrix.Axis(2));
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    float chosen = z;
    state.aimAxis = 2;
    // The axis most nearly along the rod wins. Projections (0.5, -3, 1) choose axis 1 with aimAway
    // set, as -3 is negative. A tie between x and y above z goes to y, and any tie with z for the
    // largest goes to z.
    if (ax > ay && ax > az) {
        chosen = x;
        state.aimAxis = 0;
    } else if (ax <= ay && ay > az) {
        chosen = y;
        state.aimAxis = 1;
    }
    state.aimAway = chosen < 0.0f ? 1 : 0;
    return state.aimAway != 0;
}

} // namespace Engine::World::Components
