/*
 * Moves an attached object on a damped spring inside its parent's frame. Binding records the rest
 * offset and drops the motion state; each step then derives velocity from the stored positions,
 * adds the forces, clamps the result to the box and writes both translations back. The stored
 * state counts only under the parent it was saved with, so a new parent restarts the motion from
 * the object's present place.
 */
#include "world/components/pendulum/SpringOffset.h"

#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/wind/Wind.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

using Math::Vec3;
namespace T = Math::Transform;

vur::ziz::GameObject* LiveSpringParent(const vur::ziz::GameObject& object) {
    if (!object.hierarchyFlag || !vur::ziz::IsAttached(object))
        return nullptr;
    return Objects::LivePointer(object.attachParent);
}

bool FiniteSpring(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 Over(const Vec3& v, float d) {
    return {v.x / d, v.y / d, v.z / d};
}

// Anything that is not at or below the maximum (NaN too) goes to the maximum.
float ClampToBox(float c, float minimum, float maximum) {
    if (!(c <= maximum))
        return maximum;
    return c < minimum ? minimum : c;
}

// The flag is raised for a non-zero translation but not lowered for a zero one. It serves the
// local transform as well as the world one.
void SetWorldTranslation(TransformValue& value, const Vec3& t) {
    value.matrix.SetTranslation(t);
    if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f)
        value.flags.hasTranslation = 1;
}

} // namespace

void BindKind19(SpringOffset& payload, vur::ziz::GameObject& object) {
    // Without a live parent the earlier rest offset stays, though the state is dropped either way.
    if (LiveSpringParent(object))
        payload.restOffset = object.localTransform.matrix.Translation();
    payload.stateValid = 0;
}

void UpdateKind19(SpringOffset& payload, vur::ziz::GameObject& object, float dt, bool rewinding) {
    if (!Objects::LivePointer(&object) || object.state.excluded || dt == 0.0f || !std::isfinite(dt))
        return;
    vur::ziz::GameObject* parent = LiveSpringParent(object);
    if (!parent)
        return;
    const TransformValue& frame = parent->worldTransform;
    const std::uint32_t token = Objects::TokenOf(parent);
    // In order: the last rest point, the position before last and the last position. A fresh start
    // sets all three to the present place, so no displacement carries over.
    Vec3 s1, s2, s3;
    if (payload.stateValid && token == payload.parentToken) {
        s1 = payload.previousRestPoint;
        s2 = payload.previousPosition;
        s3 = payload.position;
    } else {
        s1 = s2 = s3 = object.worldTransform.matrix.Translation();
    }
    Vec3 rest;
    T::TransformPoint(rest, frame.matrix, frame.flags, payload.restOffset);

    const float sign = rewinding ? -1.0f : 1.0f;
    const Vec3 displacement = (s3 - s2) * sign;
    // Velocity relative to the moving rest point. With dt 0.5, an object that moved 3 while the
    // rest point moved 1 the same way gives (3 - 1) / 0.5 = 4.
    const Vec3 relativeVelocity = Over((s3 - s2) - (rest - s1), dt) * sign;

    const Vec3 gravity{payload.gravity[0], payload.gravity[1], payload.gravity[2]};
    Vec3 a = gravity;
    if (payload.gravityInObjectFrame == 1)
        T::RotateScaleVector(a, object.worldTransform.matrix, object.worldTransform.flags, gravity);

    const float distance = Math::Length3(s3 - rest);
    Vec3 dir;
    // At the rest point there is no direction to pull in, so dir stays zero and neither spring nor
    // damping acts. Otherwise, with distance 2, stiffness 10, damping 1 and an outward speed of 3,
    // the pull back is 1 * 3 + 10 * 2 = 23.
    if (distance > 0.0f) {
        dir = Over(s3 - rest, distance);
        a = a - dir * (payload.damping * Math::Dot(dir, relativeVelocity) + payload.stiffness * distance);
    }
    if (const auto sampled = FollowChainTop(object, false)) {
        Vec3 wind;
        if (FX::Wind::ForceAt(*sampled, wind))
            a = a + wind * (payload.windFactor * sign);
    }
    // Only the part of the last displacement along the spring carries over.
    const Vec3 next = s3 + dir * Math::Dot(dir, displacement) + a * (dt * dt);

    TransformValue inverse = Inverse(frame);
    Vec3 local;
    T::TransformPoint(local, inverse.matrix, inverse.flags, next);
    local = {ClampToBox(local.x, payload.boxMin[0], payload.boxMax[0]),
             ClampToBox(local.y, payload.boxMin[1], payload.boxMax[1]),
             ClampToBox(local.z, payload.boxMin[2], payload.boxMax[2])};
    Vec3 world;
    T::TransformPoint(world, frame.matrix, frame.flags, local);
    // ClampToBox has already turned a NaN coordinate into the box maximum, so what this catches
    // comes from the frame or the box itself. It stands before the first write to keep object and
    // state in step.
    if (!FiniteSpring(world))
        return;

    SetWorldTranslation(object.worldTransform, world);
    SetWorldTranslation(object.localTransform, local);
    payload.parentToken = token;
    payload.previousRestPoint = rest;
    payload.previousPosition = s3;
    payload.position = world;
    payload.stateValid = 1;
}

} // namespace Engine::World::Components
