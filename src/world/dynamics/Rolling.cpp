/*
 * Rotates an object about its pivot from its angular velocity, and ends the rolling once one of
 * its axes is close enough to vertical. Roll works out the rotation axes, lets TrySettle try to
 * snap the object upright and otherwise applies a small rotation that leaves the pivot in place.
 * Settling clears the velocities and can take the object out of later steps by dropping its Active
 * flag. StepObject calls Roll after it has updated and limited the angular velocity.
 */
#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "world/containers/WorldSession.h"
#include "world/dynamics/Dynamics.h"
#include "world/dynamics/Shapes.h"

#include <cmath>

namespace Engine::World::Dynamics {

using Math::Vec3;
namespace T = Math::Transform;

namespace {

// The rows of a transform, or the identity's when it has neither rotation nor scale.
void RollRows(Vec3 rows[3], const TransformValue& t) {
    const bool own = t.flags.hasRotation || t.flags.hasScale;
    for (int i = 0; i < 3; ++i)
        rows[i] =
            own ? t.matrix.Axis(i) : Vec3{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
}

bool RestsOnFloor(const vur::ziz::GameObject& o) {
    const vur::ziz::WorldContainer* world = Session().currentWorld;
    if (!world)
        return false;
    for (const Collision::Contact& contact : world->contacts)
        if (Collision::Contact::Matches(contact, &o, 64, false))
            return true;
    return false;
}

} // namespace

// Multiplies the object's rotation by the axis transform and then by the inverse of the object's
// own matrix. With an identity axis transform the two cancel and the result is the identity.
T::Value RollAxesInObjectFrame(const vur::ziz::GameObject& o, const RotationState& r) {
    const TransformValue& world = o.worldTransform;
    T::Value q = T::Value::Identity();
    T::Flags qFlags;
    T::MultiplyRotation(q, qFlags, world.matrix, world.flags, r.axisTransform, r.axisFlags);
    Math::Matrix4 rotation = Math::Matrix4::Identity();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            rotation.m[i][k] = world.matrix.m[i][k];
    // A full inverse also undoes scale in the rows, which a transpose would not. Translation was
    // left out of the copy.
    const Math::Matrix4 inverse = Math::InvertMatrix4(rotation);
    T::Value inverseValue = T::Value::Identity();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            inverseValue.m[i][k] = inverse.m[i][k];
    T::Flags inverseFlags;
    inverseFlags.hasRotation = 1;
    T::Value out = T::Value::Identity();
    T::Flags outFlags;
    T::MultiplyRotation(out, outFlags, q, qFlags, inverseValue, inverseFlags);
    return out;
}

void Roll(vur::ziz::GameObject& o, State& s, float dt) {
    if (!s.rotationState)
        return;
    RotationState& r = *s.rotationState;
    const Vec3 w = r.angularVelocity;
    // Without angular velocity nothing happens, not even an attempt to settle.
    if (Math::Dot(w, w) <= 0.0f)
        return;
    Vec3 rows[3];
    RollRows(rows, o.worldTransform);
    const Vec3 h{Math::Dot(rows[0], w), Math::Dot(rows[1], w), Math::Dot(rows[2], w)};
    const T::Value axes = RollAxesInObjectFrame(o, r);
    const Vec3 local = axes.Axis(0) * h.x + axes.Axis(1) * h.y + axes.Axis(2) * h.z;

    if ((r.flags & 0x1) && TrySettle(o, s, dt)) {
        // Clearing the bit makes this a single event: no further attempt is made until it is set
        // again.
        r.flags &= ~0x1u;
        r.angularVelocity = {};
        s.momentum = {};
        if (s.auxiliaryFactors)
            s.auxiliaryFactors->factors[1] = 0.0f;
        if ((r.flags & 0x2) && RestsOnFloor(o))
            s.recordFlags &= ~Flags::Active;
        return;
    }

    // Turn about the pivot: it keeps its world position.
    const Vec3 theta = local * dt;
    TransformValue& world = o.worldTransform;
    Vec3 pivot;
    T::TransformPoint(pivot, world.matrix, world.flags, r.pivot);
    world.matrix.SetTranslation(pivot);
    // A first-order rotation, identity plus the cross-product terms of theta. For theta (0, 0,
    // 0.1) the first row is (1, 0.1, 0) with length 1.005, and this growth would add up over the
    // steps; the axes are therefore made orthonormal again below.
    T::Value small{
        {{1, theta.z, -theta.y, 0}, {-theta.z, 1, theta.x, 0}, {theta.y, -theta.x, 1, 0}, {0, 0, 0, 1}}};
    T::Flags smallFlags;
    smallFlags.hasRotation = 1;
    T::Flags mFlags;
    T::Value m = T::Product(small, smallFlags, world.matrix, world.flags, mFlags);

    const Vec3 x = Math::Normalize3(m.Axis(0));
    const Vec3 y = Math::Normalize3(Math::Cross(m.Axis(2), x));
    const Vec3 z = Math::Normalize3(Math::Cross(x, y));
    m.SetAxis(0, x);
    m.SetAxis(1, y);
    m.SetAxis(2, z);
    Vec3 offset;
    // The new origin is the world pivot minus the pivot offset in the new rotation, so r.pivot
    // maps to the same world point as before.
    T::RotateScaleVector(offset, m, mFlags, r.pivot);
    m.SetTranslation(pivot - offset);
    world.matrix = m;
    world.flags = mFlags;
}

bool TrySettle(vur::ziz::GameObject& o, State& s, float dt) {
    if (!s.rotationState)
        return false;
    RotationState& r = *s.rotationState;
    // The window grows with the spin. At angular speed 4, dt 0.02 and inverse mass 1 it is 0.08
    // radians, so a row tilted by 0.05 from the Z axis settles.
    const float angle = Math::Length3(r.angularVelocity) * dt * s.inverseMass;
    T::Value& m = o.worldTransform.matrix;
    for (int i = 0; i < 3; ++i) {
        const Vec3 row = m.Axis(i);
        const float tilt = std::asin(std::sqrt(row.x * row.x + row.y * row.y));
        // Written as a negated comparison so that a NaN tilt, from a row whose x and y part is
        // longer than 1, also skips the row.
        if (!(std::fabs(tilt) < angle))
            continue;
        // The row keeps its side: it snaps to +Z or -Z by the sign of its z. The first axis inside
        // the window wins and the rest are not tested.
        m.SetAxis(i, {0.0f, 0.0f, row.z > 0.0f ? 1.0f : -1.0f});
        T::OrthonormalizeAroundAxis(m, i);
        o.worldTransform.flags.hasRotation = 1;
        if (r.flags & 0x2)
            RealignCollisionShapes(o, r);
        return true;
    }
    return false;
}

} // namespace Engine::World::Dynamics
