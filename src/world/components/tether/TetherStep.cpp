// The tether step: forces, inertia against the owner's motion, Verlet integration, then plane, collider,
// object-shape and link passes. All positions are in the owner's space and are the bound bones' or
// objects' translations, changed in place.
#include "core/AppState.h"
#include "core/math/Noise.h"
#include "core/math/Quaternion.h"
#include "world/components/bonesimulation/BoneSimulation.h"
#include "world/components/tether/Tether.h"
#include "world/components/tether/TetherObjects.h"
#include "world/components/wind/Wind.h"
#include "world/hierarchy/AttachedFlag.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {

namespace T = TetherObjects;
using Math::Vec3;
using vur::ziz::GameObject;

namespace {

// Moves the tether's points by one frame. UpdateTether is the entry: it refreshes the owner
// inverse, gathers wind and gravity into each point's acceleration, shifts the points against the
// owner's motion, integrates, and then repeats the collision and link passes. Velocity is not
// stored; it is the difference between a point's position and its previous position, so code that
// changes one of the two also changes the speed. The passes share the payload's ownerInverse,
// which has to be set before any of them runs.
constexpr float LongestStep = 0.0333333015f;
// This caps the blended step, which can differ from the clamped one because it also carries the
// earlier smoothed value.
constexpr float LongestSmoothedStep = 0.033333335f;

// A world-space vector in the owner's space: the rotation-and-scale rows of the owner inverse.
Vec3 ToOwner(const Tether& payload, const Vec3& v) {
    // Translation is left out, so this suits forces and directions, not positions. The result is
    // as current as ownerInverse, which UpdateTether renews before the forces.
    Vec3 out;
    Math::Transform::RotateScaleVector(out, payload.ownerInverse.matrix, payload.ownerInverse.flags, v);
    return out;
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Infinite, NaN and huge values fail here, and the wind pass then skips the point instead of
// handing them to the noise function.
bool UsableNoiseInput(float x) {
    const float shifted = x + 4096.0f;
    return std::isfinite(shifted) && std::fabs(shifted) <= 9.223372e18f;
}

// Vectors are rows multiplied by the upper 3x3 part. The translation row is ignored, so the caller
// adds its own offset.
Vec3 Rotate(const Math::Transform::Value& m, const Vec3& v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The first row keeps its direction, the second becomes perpendicular to the first and the third, and the
// third is rebuilt from the first two with its former handedness.
void OrthonormalizeRows(Math::Transform::Value& m) {
    Vec3 r0 = Math::Normalize3(m.Axis(0));
    const Vec3 old2 = m.Axis(2);
    // The old second row is not read at all. Rows (2,0,0), (0,3,0) and (0,0,1) become the three
    // unit axes, which removes the scale.
    Vec3 r1 = Math::Normalize3(Math::Cross(old2, r0));
    Vec3 r2 = Math::Cross(r0, r1);
    if (Math::Dot(r2, old2) < 0.0f)
        r2 = -r2;
    m.SetAxis(0, r0);
    m.SetAxis(1, r1);
    m.SetAxis(2, r2);
}

// The per-object update copies a transform source into the object only when the source moved since the
// copy remembered here, so the simulated position is not overwritten.
void RememberTransformSource(GameObject& object) {
    if (const GameObject* source = Objects::LiveFromToken(object.follow.token)) {
        object.follow.transform.matrix = source->worldTransform.matrix;
        object.follow.transform.flags = source->worldTransform.flags;
        object.follow.transform.classification = source->worldTransform.classification;
    }
}

// Copies the position and leaves the partner's previous position alone, so the correction also
// shows up in the partner's velocity. Unpaired points, points kept apart and partners out of range
// are left as they are.
void CopyToPartner(Tether& payload, const Tether::Point& point, const float* position) {
    if (!point.paired || point.keepApart || point.partner < 0 ||
        static_cast<std::size_t>(point.partner) >= payload.points.size())
        return;
    if (float* other = TetherPointPosition(payload.points[static_cast<std::size_t>(point.partner)]))
        T::Store(other, T::Load(position));
}

} // namespace

// A zero, negative or non-finite dt, or one unresolved point, ends the call before anything
// changes, lastStep included.
void UpdateTether(Tether& payload, float dt, bool rewinding) {
    if (!(dt > 0.0f) || !std::isfinite(dt) || !TetherPointsResolved(payload))
        return;
    payload.lastContact.reset();
    GameObject* owner = T::Live(payload.owner);
    if (TetherAnchor(payload) && (!vur::ziz::IsAttached(*owner) || !owner->attachParent))
        AnchorTetherOwner(payload);
    ResolveTetherColliders(payload, false);
    // Taken after the anchoring above, so that it matches the owner's transform as used for the
    // rest of the step.
    payload.ownerInverse = Inverse(owner->worldTransform);
    // A dt of 0.001 is raised to 0.005 and one of 0.1 is cut to LongestStep. The raw dt still goes
    // to the inertia pass, the object collisions and lastStep.
    const float h = std::clamp(dt, 0.005f, LongestStep);
    if (payload.swingActive) {
        payload.swingStep = h;
        StepTetherSwing(payload);
    }
    const float a = payload.stepSmoothing;
    // With a smoothing of 0.25, an earlier value of 0.02 and h of 0.03, the result is 0.015 +
    // 0.0075 = 0.0225. Integration reads velocity as distance per step, so a sudden change of step
    // length would alter the speed.
    payload.smoothedStep = (1.0f - a) * payload.smoothedStep + a * h;
    const float s = std::min(payload.smoothedStep, LongestSmoothedStep);
    ApplyTetherWind(payload, s);
    ApplyTetherGravityAndInertia(payload, dt);
    bool teleport = false;
    if (Core::CurrentGame() == 2) {
        // The value is held by reference and written back, so teleport comes out true when
        // rewinding starts or stops and false while the state stays the same.
        std::uint32_t& seen = BoneSimulationChangeValue();
        const std::uint32_t rewind = rewinding ? 1u : 0u;
        teleport = seen != rewind;
        seen = rewind;
    }
    IntegrateTether(payload, s, teleport);
    for (std::uint32_t i = 0; i < payload.iterations; ++i) {
        CollideTetherPlanes(payload);
        if (payload.collideWithObjects)
            CollideTetherNearbyObjects(payload, dt);
        CollideTetherEllipsoids(payload);
        SolveTetherLinks(payload);
    }
    // The links run last in each iteration and may pull points back into a shape, so the
    // collisions run once more after the final link pass.
    if (payload.collideWithObjects)
        CollideTetherNearbyObjects(payload, dt);
    CollideTetherPlanes(payload);
    CollideTetherEllipsoids(payload);
    // Tested again because StepTetherSwing may have ended the swing earlier in this same step.
    if (payload.swingActive)
        PullTetherSwing(payload);
    // The mark stops a partner from being integrated twice in one step. Left set, it would keep
    // that point out of the next integration.
    for (Tether::Point& point : payload.points) {
        if (point.paired)
            point.movedByPartner = 0;
        if (point.objectMode)
            if (GameObject* object = T::Live(point.object))
                RememberTransformSource(*object);
    }
    payload.lastStep = dt;
}

// The same vector has two uses. With wind, windScale multiplies the wind per axis; without it,
// windScale and forceHigh are the two ends of a range that the noise picks from.
void ApplyTetherWind(Tether& payload, float s) {
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    Vec3 wind;
    const bool windy = FX::Wind::ForceAt(*owner, wind);
    const Vec3 lo = payload.windScale;
    Vec3 span;
    if (windy) {
        const Vec3 w = ToOwner(payload, wind);
        span = {w.x * lo.x, w.y * lo.y, w.z * lo.z};
    } else {
        const Vec3 hi = payload.forceHigh;
        // With equal ends there is no range to pick from: no force is added and the noise offsets
        // stay where they are.
        if (hi.x == lo.x && hi.y == lo.y && hi.z == lo.z)
            return;
        span = hi - lo;
    }
    for (Tether::Point& point : payload.points) {
        if (!point.active || point.pinned)
            continue;
        const float x = payload.noiseFrequency[0] * point.noiseU + payload.noiseOffset[0];
        const float y = payload.noiseFrequency[1] * point.noiseV + payload.noiseOffset[1];
        if (!UsableNoiseInput(x) || !UsableNoiseInput(y))
            continue;
        // Maps noise from -1..1 to 0..1. Without wind, ends of 1 and 3 and a noise of 0 give n =
        // 0.5 and a force of 2.
        const float n = (Math::Noise2D(x, y) + 1.0f) * 0.5f;
        point.force = point.force + (windy ? span * n : lo + span * n);
    }
    // The offset scrolls with the smoothed step and drops by 512 once it passes that: 511.9 + 0.3
    // becomes 0.2.
    for (int i = 0; i < 2; ++i) {
        payload.noiseOffset[i] += payload.noiseSpeed[i] * s;
        if (payload.noiseOffset[i] > 512.0f)
            payload.noiseOffset[i] -= 512.0f;
    }
}

void ApplyTetherGravityAndInertia(Tether& payload, float dt) {
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    const Vec3 g = ToOwner(payload, payload.gravity);
    for (Tether::Point& point : payload.points) {
        if (!point.active || point.pinned)
            continue;
        // The forces act directly as acceleration, with no mass involved. Both are cleared
        // afterwards, so each push counts for a single step.
        point.acceleration = g + point.force + point.extraForce;
        point.force = point.extraForce = {};
    }
    if (!TetherAnchor(payload) || payload.anchorSlot == TetherNoIndex)
        return;
    const TransformValue& now = owner->worldTransform;
    // The first step after a refresh compares the owner with itself and so sees no motion.
    if (payload.refreshPreviousOwner) {
        payload.previousOwner = now;
        payload.refreshPreviousOwner = 0;
    }
    const Vec3 before = payload.previousOwner.matrix.Translation();
    const Vec3 after = now.matrix.Translation();
    float d2 = Math::Dot(after - before, after - before);
    if (Core::CurrentGame() == 2 && d2 > 1.0f) {
        payload.previousOwner = now; // a jump, not a motion
        d2 = 0.0f;
    }
    const float t = payload.followFactor;
    // The blended pose lies between the owner's last and present pose. Points go through it to
    // world space and back through the present inverse, so a factor of 1 lets them move fully with
    // the owner and 0 leaves them behind in the world. If the owner moves 0.5 along x without
    // turning and the factor is 0.25, a point at 0 ends at 0.125 - 0.5 = -0.375.
    Math::Transform::Value m = Math::Transform::Value::Identity();
    Math::SlerpRotation(m, payload.previousOwner.matrix, now.matrix, t);
    const Vec3 from = payload.previousOwner.matrix.Translation();
    const Vec3 carry = from + (after - from) * t;
    float k = payload.followBase;
    // The owner's speed picks a value between followBase and followHigh, which is then blended
    // with the last one. Base 1, high 3, range 10 and speed 5 give 2; with a smoothing of 0.5 and
    // a last value of 1, k is 1.5. A range of 0 uses the base unsmoothed.
    if (payload.followSpeedRange > 0.0f) {
        const float v = std::clamp(std::sqrt(d2) / dt, 0.0f, payload.followSpeedRange);
        k = ((payload.followHigh - payload.followBase) / payload.followSpeedRange * v + payload.followBase) *
                payload.followSmoothing +
            (1.0f - payload.followSmoothing) * payload.followCurrent;
        payload.followCurrent = k;
    }
    const float limit = k * k;
    for (Tether::Point& point : payload.points) {
        if (!point.active || point.pinned)
            continue;
        float* position = TetherPointPosition(point);
        if (!position)
            continue;
        Vec3 p, q;
        Math::Transform::TransformPoint(p, payload.ownerInverse.matrix, payload.ownerInverse.flags,
                                        Rotate(m, T::Load(position)) + carry);
        Math::Transform::TransformPoint(q, payload.ownerInverse.matrix, payload.ownerInverse.flags,
                                        Rotate(m, point.previous) + carry);
        const Vec3 e = p - q;
        const float l2 = Math::Dot(e, e);
        // Long steps are shortened by moving the previous position, not the point. With k = 1 and
        // a step of length 2, l2 is 4, q moves by 0.75 of e and a step of 0.5 remains.
        if (l2 > limit)
            q = q + e * ((l2 - limit) / l2);
        // Both are tested before either is stored, so a point can't end up with a new position and
        // an old previous one.
        if (!Finite(p) || !Finite(q))
            continue;
        T::Store(position, p);
        point.previous = q;
    }
    payload.previousOwner = now;
}

void IntegrateTether(Tether& payload, float s, bool teleport) {
    GameObject* owner = T::Live(payload.owner);
    bool carried = false;
    TransformValue carry;
    // The carry is the pose the owner gets from its parent, seen from the owner's present space.
    // It moves the pinned points, and the free ones follow through the links.
    if (!payload.noParentCarry && owner && vur::ziz::IsAttached(*owner) && T::Live(owner->parent)) {
        carry = Compose(Compose(owner->localTransform, owner->parent->worldTransform), payload.ownerInverse);
        OrthonormalizeRows(carry.matrix);
        owner->attachParent = nullptr;
        carried = true;
    }
    const std::size_t n = payload.points.size();
    for (Tether::Point& point : payload.points) {
        if (!point.active)
            continue;
        float* position = TetherPointPosition(point);
        if (!position)
            continue;
        // Pinned points are carried from previous, which stays unchanged, so the carry does not
        // pile up from step to step. A velocity reset takes the present position as the new
        // starting place.
        if (point.pinned) {
            if (!carried)
                continue;
            if (payload.resetVelocities)
                point.previous = T::Load(position);
            Vec3 moved;
            Math::Transform::TransformPoint(moved, carry.matrix, carry.flags, point.previous);
            if (Finite(moved))
                T::Store(position, moved);
            continue;
        }
        if (point.movedByPartner)
            continue;
        const Vec3 current = T::Load(position);
        // Equal positions mean zero velocity, so the point starts again from rest.
        if (payload.resetVelocities || teleport)
            point.previous = current;
        // Verlet step: with previous 1.0, current 1.1, acceleration -10 and s = 0.03, the next
        // value is 2.2 - 1.0 - 0.009 = 1.191.
        const Vec3 next = point.acceleration * (s * s) + current * 2.0f - point.previous;
        if (!Finite(next))
            continue;
        point.previous = current;
        T::Store(position, next);
        if (point.paired && !point.keepApart && point.partner >= 0 &&
            static_cast<std::size_t>(point.partner) < n) {
            Tether::Point& partner = payload.points[static_cast<std::size_t>(point.partner)];
            // The partner takes over both positions and so the velocity too; the mark then makes
            // this loop pass over it.
            partner.previous = point.previous;
            if (float* other = TetherPointPosition(partner))
                T::Store(other, next);
            partner.movedByPartner = 1;
        }
    }
    // Cleared after the loop, so that every point of this step sees the request.
    payload.resetVelocities = 0;
}

// Each link works on positions the links before it have already changed, so more passes bring the
// lengths closer to rest.
void SolveTetherLinks(Tether& payload) {
    const std::size_t n = payload.points.size();
    for (std::uint32_t pass = 0; pass < payload.linkPasses; ++pass) {
        for (const Tether::Link& link : payload.links) {
            if (link.first >= n || link.second >= n)
                continue;
            Tether::Point& a = payload.points[link.first];
            Tether::Point& b = payload.points[link.second];
            if (!a.active || !b.active)
                continue;
            float* pa = TetherPointPosition(a);
            float* pb = TetherPointPosition(b);
            if (!pa || !pb)
                continue;
            const Vec3 d = T::Load(pb) - T::Load(pa);
            const float length = Math::Length3(d);
            // Two points in the same place give no direction and would divide by zero; a NaN
            // length is skipped as well.
            if (!(length > 0.0f))
                continue;
            // A link of length 1.2 with rest 1 gives a correction of 0.2: 0.1 for each free end,
            // or all of it for one end if the other is pinned. A link that is too short gives a
            // negative value and pushes the ends apart.
            const Vec3 correction = d * ((length - link.rest) / length);
            if (a.pinned) {
                T::Store(pb, T::Load(pb) - correction);
            } else if (b.pinned) {
                T::Store(pa, T::Load(pa) + correction);
            } else {
                const Vec3 half = correction * 0.5f;
                T::Store(pa, T::Load(pa) + half);
                T::Store(pb, T::Load(pb) - half);
            }
            CopyToPartner(payload, a, pa);
            CopyToPartner(payload, b, pb);
        }
    }
}

void CollideTetherPlanes(Tether& payload) {
    for (const Tether::Plane& plane : payload.planes)
        for (Tether::Point& point : payload.points) {
            if (!point.active || point.pinned)
                continue;
            float* position = TetherPointPosition(point);
            if (!position)
                continue;
            const Vec3 p = T::Load(position);
            // Negative means behind the plane. With normal (0,0,1) and distance 2, a point at z =
            // 1.5 gives -0.5 and is lifted to 2. This relies on a normal of unit length.
            const float c = Math::Dot(plane.normal, p) - plane.distance;
            if (!(c < 0.0f))
                continue;
            T::Store(position, p + plane.normal * -c);
            DampTetherContact(payload, point, plane.normal);
        }
}

// Call this after the position has been corrected. Motion along the surface selects the factor, at
// a limit of 0.01 units per step, but the factor then scales the whole velocity: 1 keeps it and 0
// stops the point.
void DampTetherContact(const Tether& payload, Tether::Point& point, const Vec3& normal) {
    const float* position = TetherPointPosition(point);
    if (!position)
        return;
    const Vec3 p = T::Load(position);
    const Vec3 v = p - point.previous;
    const Vec3 vt = v - normal * Math::Dot(normal, v);
    const float f = Math::Dot(vt, vt) <= 1e-4f ? payload.contactFactorAtRest : payload.contactFactorSliding;
    point.previous = p + (point.previous - p) * f;
}

// Averages the free points' last displacement and divides by the squared frame time. With no free
// point, or before the first step, it is 0.
float TetherStretch(const Tether& payload) {
    if (!TetherPointsResolved(payload) || !(payload.lastStep > 0.0f))
        return 0.0f;
    float sum = 0.0f;
    int count = 0;
    for (const Tether::Point& point : payload.points) {
        if (point.pinned)
            continue;
        sum += Math::Length3(T::Load(TetherPointPosition(point)) - point.previous);
        ++count;
    }
    return count ? sum / static_cast<float>(count) / (payload.lastStep * payload.lastStep) : 0.0f;
}

} // namespace Engine::World::Components
