/*
 * Advances an object's momentum and then its position by one step. The momentum is the stored
 * quantity; speeds are worked out from it and turned back by dividing by the inverse mass.
 * IntegrateMomentum gathers the forces and picks plain, uniform-drag or per-axis integration,
 * ClampSpeed limits the result of earlier steps, and IntegratePosition moves the world transform
 * and passes the displacement on to the attachment and animation data. IntegratePosition has to
 * run after the momentum update, because it reads the new velocity.
 */
#include "world/dynamics/Dynamics.h"

#include <cmath>

namespace Engine::World::Dynamics {

namespace {

using Math::Vec3;

// The momentum relaxes exponentially towards the force's terminal value force / k.
float Relax(float momentum, float force, float k, float dt) {
    const double target = static_cast<double>(force) * static_cast<double>(1.0f / k);
    return static_cast<float>(target - (target - momentum) * std::exp(-static_cast<double>(dt * k)));
}

// value + force x dt, formed in double and rounded once.
float AddScaled(float value, float force, float dt) {
    return static_cast<float>(static_cast<double>(value) + static_cast<double>(force) * dt);
}

Vec3 AddScaled(const Vec3& value, const Vec3& force, float dt) {
    return {AddScaled(value.x, force.x, dt), AddScaled(value.y, force.y, dt),
            AddScaled(value.z, force.z, dt)};
}

} // namespace

// Without a usable forces block the momentum changes only under ConstantForce, which applies the
// total force already stored in the state.
void IntegrateMomentum(vur::ziz::GameObject& o, State& s, std::uint32_t f, float dt) {
    Vec3 force;
    if ((f & Flags::ForcesBlock) && s.forces) {
        const Forces& forces = *s.forces;
        if (!(f & Flags::NoForce2))
            force = forces.force2;
        if (!(f & Flags::NoForce1))
            force = force + forces.force1;
        if (!(f & Flags::NoGravity))
            force = force + forces.gravity * (1.0f / s.inverseMass);
        s.totalForce = force;
        const Vec3& drag = forces.drag;
        // With AxisDrag set and all three components at or below 0.0001, control falls through to
        // the plain integration at the end, not to the uniform drag.
        if (f & Flags::AxisDrag) {
            if (std::fabs(drag.x) > 0.0001f || std::fabs(drag.y) > 0.0001f || std::fabs(drag.z) > 0.0001f) {
                ApplyAxisDrag(o, s, force, dt);
                return;
            }
        } else if (std::fabs(drag.x) >= 0.0001f) {
            // Uniform drag takes its one coefficient from drag.x; y and z are not read here.
            const float k = s.inverseMass * drag.x;
            s.momentum = {Relax(s.momentum.x, force.x, k, dt), Relax(s.momentum.y, force.y, k, dt),
                          Relax(s.momentum.z, force.z, k, dt)};
            return;
        }
    } else {
        if (!(f & Flags::ConstantForce))
            return;
        force = s.totalForce;
    }
    s.momentum = AddScaled(s.momentum, force, dt);
}

// Splits force and momentum along the object's axes, integrates each part with its own drag and
// adds the parts up again. Without rotation or scale the world axes serve. With no force and drag
// on x alone, a momentum of (3, 4, 0) loses from the 3 and keeps the 4. The forces block must
// exist.
void ApplyAxisDrag(vur::ziz::GameObject& o, State& s, const Vec3& force, float dt) {
    const Math::Transform::Value& m = o.worldTransform.matrix;
    const Math::Transform::Flags& tf = o.worldTransform.flags;
    const bool rows = tf.hasRotation || tf.hasScale;
    Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (rows)
        for (int i = 0; i < 3; ++i)
            axes[i] = m.Axis(i);
    const float drag[3] = {s.forces->drag.x, s.forces->drag.y, s.forces->drag.z};
    Vec3 result;
    for (int i = 0; i < 3; ++i) {
        const float fi = Math::Dot(axes[i], force);
        float pi = Math::Dot(axes[i], s.momentum);
        // One drag component may be 0 while another is not; Relax would divide by it, so such an
        // axis integrates without drag.
        if (std::fabs(drag[i]) < 1e-7f)
            pi = AddScaled(pi, fi, dt);
        else
            pi = Relax(pi, fi, drag[i] * s.inverseMass, dt);
        result = result + axes[i] * pi;
    }
    s.momentum = result;
}

void ClampSpeed(State& s) {
    const float h = s.horizontalLimit;
    const float v = s.verticalLimit;
    const Vec3 u = s.Velocity();
    // Equal limits need no vertical direction: the momentum keeps its direction and gets the
    // length mass x min(limit, speed). With mass 2, speed 5 and limit 3 the length becomes 6.
    if (h == v) {
        const float length = Math::Length3(s.momentum);
        if (length != 0.0f)
            s.momentum = s.momentum * ((1.0f / s.inverseMass) * std::fmin(h, Math::Length3(u)) / length);
        return;
    }
    // Separate limits take their vertical from the gravity; without a forces block there is none.
    if (!s.forces)
        return;
    const Vec3 n = Math::Normalize3(s.forces->gravity);
    // Signed, positive along gravity. The limit below tests the absolute value, so rising and
    // falling are held alike: -20 with a limit of 10 is halved to -10.
    const float along = Math::Dot(u, n);
    Vec3 vertical = n * along;
    Vec3 horizontal = u - vertical;
    bool scaled = false;
    const float horizontalLength = Math::Length3(horizontal);
    if (horizontalLength > h) {
        horizontal = horizontal * (h / horizontalLength);
        scaled = true;
    }
    if (std::fabs(along) > v) {
        vertical = vertical * (v / std::fabs(along));
        scaled = true;
    }
    // Within both limits the momentum is not rewritten, which spares it the rounding of the split.
    if (scaled)
        s.momentum = (horizontal + vertical) * (1.0f / s.inverseMass);
}

void IntegratePosition(vur::ziz::GameObject& o, State& s, std::uint32_t f, const Vec3* startVelocity,
                       float dt) {
    Vec3 d = s.Velocity();
    // The mean of the start and end velocity: 2 and 4 over a dt of 0.5 move the object by 1.5.
    // Without a start velocity the end velocity counts alone.
    if (startVelocity)
        d = (*startVelocity + d) * 0.5f;
    // In direct mode the velocity already is the displacement of one step and is not multiplied by
    // dt.
    if (!((f & Flags::DirectVelocity) && s.forces))
        d = d * dt;
    Math::Transform::Value& m = o.worldTransform.matrix;
    const Vec3 old = m.Translation();
    if ((f & Flags::PathBlock) && s.path) {
        const Vec3& dir = s.path->direction;
        // Uses the direction left by the previous path step; a zero direction means none is known
        // yet, and the displacement stays whole.
        if (std::fabs(dir.x) > 0.0001f || std::fabs(dir.y) > 0.0001f || std::fabs(dir.z) > 0.0001f)
            d = dir * Math::Dot(dir, d);
        m.SetTranslation(old + d);
        ApplyPathConstraint(o, s);
    } else {
        const Vec3 moved = old + d;
        m.SetTranslation(moved);
        // A negative product means the stop point lies behind the motion. From 0 with d = 7 and a
        // stop at 5, (5 - 7) x 7 is negative, so the object is put at 5 and d shrinks to 5, which
        // keeps the offsets below in step with the real move.
        if ((s.recordFlags & Flags::StopPoint) && Math::Dot(s.stopPoint - moved, d) < 0.0f) {
            m.SetTranslation(s.stopPoint);
            d = s.stopPoint - old;
        }
    }
    Vec3 local = d;
    // The offset and the accumulators of an attached object take the displacement in the parent's
    // frame. Only rotation and scale apply, as d is a difference and not a point.
    if ((o.flagWord & vur::ziz::ObjectFlags::Attached) && o.attachParent) {
        const TransformValue inverse = Inverse(o.attachParent->worldTransform);
        Math::Transform::RotateScaleVector(local, inverse.matrix, inverse.flags, d);
    }
    if ((o.flagWord & vur::ziz::ObjectFlags::Animated) && o.hierarchyFlag) {
        if (o.flagWord & vur::ziz::ObjectFlags::FollowsOffset)
            o.attachmentOffset.matrix.SetTranslation(o.attachmentOffset.matrix.Translation() + local);
        vur::ziz::AnimationState& a = o.animation;
        if ((a.motionFlags & 0x2) && a.currentAnimation && static_cast<std::int8_t>(a.layerByte) >= 0)
            for (float* accumulator : a.displacements) {
                accumulator[0] += local.x;
                accumulator[1] += local.y;
                accumulator[2] += local.z;
            }
    }
}

} // namespace Engine::World::Dynamics
