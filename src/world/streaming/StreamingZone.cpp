/*
 * Decides whether the player has entered a zone and tells the zone's objects about it.
 * PlayerCrossed compares the player's present and previous positions with the entry plane and
 * tests points against the box in the zone's own space. The cached zone is a plain pointer that
 * owns nothing, so it has to be forgotten or checked against a world's list before use.
 */
#include "world/streaming/StreamingZone.h"

#include "ai/objects/MessageQueue.h"
#include "collision/shapes/ShapeSet.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Streaming {

namespace {

// The player's collision shapes keep its world transform of the previous step.
constexpr std::uint32_t ShapeFlags = 0x600;

// The translation is in the matrix's fourth row.
Math::Vec3 Translation(const TransformValue& transform) {
    return {transform.matrix.m[3][0], transform.matrix.m[3][1], transform.matrix.m[3][2]};
}

const StreamingZone* cachedZone = nullptr;

} // namespace

void StreamingZone::SetBox(const Math::Vec3& lower, const Math::Vec3& upper) {
    boxMin = lower;
    boxMax = upper;
    // A lower y of 0.5 becomes -0.1, while -3 stays.
    boxMin.y = std::min(boxMin.y, ZoneBoxLowestMinY);
    boxMax.y = std::max(boxMax.y, ZoneBoxLeastMaxY);
}

bool StreamingZone::ContainsPoint(const Math::Vec3& point) const {
    Math::Vec3 local;
    Math::Transform::TransformPoint(local, boxTransform.matrix, boxTransform.flags, point);
    return boxMin.x <= local.x && local.x <= boxMax.x && boxMin.y <= local.y && local.y <= boxMax.y &&
           boxMin.z <= local.z && local.z <= boxMax.z;
}

bool StreamingZone::PlayerCrossed(const vur::ziz::GameObject& player) const {
    const Math::Vec3 now = PlayerPosition(player);
    // A player exactly on the plane is not past it, and the negated test also turns away a NaN
    // position.
    if (!(Math::Dot(now - origin, normal) > 0.0f))
        return false;
    if (ContainsPoint(now))
        return true;
    const Math::Vec3 before = PreviousPlayerPosition(player);
    const Math::Vec3 movement = now - before;
    const float along = Math::Dot(movement, normal);
    // Movement parallel to the plane, or none, cannot pass through it and would divide by zero
    // below.
    if (along == 0.0f)
        return false;
    // The fraction of the step at which the plane was met. From 1 behind to 3 in front, along is 4
    // and t is 0.25; from 2 to 3 in front, t is -2 and there was no crossing.
    const float t = Math::Dot(origin - before, normal) / along;
    if (std::isnan(t) || t < 0.0f || t > 1.0f)
        return false;
    return ContainsPoint(before + movement * t);
}

void StreamingZone::SendEnterMessages() const {
    AI::Message message;
    message.id = ZoneEnteredMessageId;
    message.argument = packKey;
    message.kind = ZoneEnteredMessageKind;
    // Tokens whose object is gone are skipped.
    for (const std::uint32_t token : objects)
        if (vur::ziz::GameObject* object = Objects::LiveFromToken(token))
            AI::DeliverMessage(object, message);
}

Math::Vec3 PlayerPosition(const vur::ziz::GameObject& player) {
    return Translation(player.worldTransform);
}

Math::Vec3 PreviousPlayerPosition(const vur::ziz::GameObject& player) {
    // Either of the two flag bits is enough. The fallback makes the movement zero, so
    // PlayerCrossed then depends on the box test alone.
    if ((player.flagWord & ShapeFlags) && player.shapeSet)
        return Translation(player.shapeSet->previousTransform);
    return PlayerPosition(player);
}

const StreamingZone*& CachedZone() {
    return cachedZone;
}

void ForgetCachedZone() {
    cachedZone = nullptr;
}

} // namespace Engine::World::Streaming
