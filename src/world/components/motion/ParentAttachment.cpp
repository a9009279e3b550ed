// Kind 13: an attached part whose local z axis trails behind its own motion and springs back toward the
// direction it had when it was bound.
#include "core/math/Vector.h"
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {
namespace {

using Math::Vec3;

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Finite and of non-zero length.
bool UsableAxis(const Vec3& v) {
    return Finite(v) && Math::Dot(v, v) > 0.0f;
}

float Component(const Vec3& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

} // namespace

void AttachmentInfo::Bind(AttachmentInfo& payload, vur::ziz::GameObject& object) {
    payload.parentToken = 0;
    if (!object.hierarchyFlag || !vur::ziz::IsAttached(object) || !Objects::IsLive(object.attachParent))
        return;
    payload.parentToken = Objects::TokenOf(object.attachParent);
    for (int i = 0; i < 3; ++i)
        payload.restDirection[i] = object.localTransform.matrix.m[2][i];
}

std::shared_ptr<vur::ziz::GameObject> AttachmentInfo::Parent(const AttachmentInfo& payload) {
    if (payload.parentToken == 0)
        return {};
    return Objects::SharedFromPointer(Objects::LiveFromToken(payload.parentToken));
}

void AttachmentInfo::Update(AttachmentInfo& payload, vur::ziz::GameObject& object, float seconds) {
    if (seconds == 0.0f || !std::isfinite(seconds))
        return;
    // Nothing in the step takes objects out of the registry: the parent needs no reference of its own.
    const vur::ziz::GameObject* parent =
        payload.parentToken ? Objects::LiveFromToken(payload.parentToken) : nullptr;
    if (!parent)
        return;
    const Vec3 z0 = object.worldTransform.matrix.Axis(2);
    const Vec3 p0 = object.worldTransform.matrix.Translation();
    if (!object.UpdateAttachmentChain())
        return;
    const Vec3 p1 = object.worldTransform.matrix.Translation();
    // Where the tip of the z axis was, seen from where the object is now.
    Vec3 d = Math::Normalize3(p0 - p1 + z0);
    const TransformValue& frame = parent->worldTransform;
    if (frame.flags.hasRotation || frame.flags.hasScale)
        d = {Math::Dot(frame.matrix.Axis(0), d), Math::Dot(frame.matrix.Axis(1), d),
             Math::Dot(frame.matrix.Axis(2), d)};
    float h[3];
    for (int k = 0; k < 3; ++k) {
        const float a = std::clamp(seconds * payload.rates[k], 0.0f, 1.0f);
        const float dk = Component(d, k);
        h[k] = dk + (payload.restDirection[k] - dk) * a;
    }
    const Vec3 l = Math::Normalize3({h[0], h[1], h[2]});
    const Vec3 y = Math::Normalize3(Math::Cross(l, object.localTransform.matrix.Axis(0)));
    const Vec3 x = Math::Normalize3(Math::Cross(y, l));
    if (!UsableAxis(l) || !UsableAxis(y) || !UsableAxis(x))
        return;
    Math::Transform::Value& local = object.localTransform.matrix;
    local.SetAxis(0, x);
    local.SetAxis(1, y);
    local.SetAxis(2, l);
}

std::shared_ptr<vur::ziz::GameObject> AttachmentInfoParent(const AttachmentInfo& payload) {
    return AttachmentInfo::Parent(payload);
}

void AttachmentInfoUpdate(AttachmentInfo& payload, vur::ziz::GameObject& object, float dt) {
    AttachmentInfo::Update(payload, object, dt);
}

} // namespace Engine::World::Components
