// A streaming zone: placed by a script for the object that runs it. While the player is inside its sphere
// of approach, the zone's pack is streamed; when the player passes through its entry plane inside its box,
// the zone's objects are told, the pack is applied at once and the player moves into the zone's world.
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Streaming {

// The box never reaches less far below and above the entry plane than these.
inline constexpr float ZoneBoxLowestMinY = -0.1f;
inline constexpr float ZoneBoxLeastMaxY = 2.0f;
// The message the zone's objects get on entry (its argument is the pack key).
inline constexpr std::uint32_t ZoneEnteredMessageId = 206;
inline constexpr std::uint32_t ZoneEnteredMessageKind = 2;

struct StreamingZone {
    Math::Vec3 origin; // a point of the entry plane: the owner's position when the zone was made
    Math::Vec3 centre; // centre of the sphere of approach
    Math::Vec3 normal; // normal of the entry plane: the owner's second axis
    float radiusSquared = 0.0f;
    std::vector<std::uint32_t> objects; // object tokens to message on entry
    std::uint32_t ownerToken = 0;       // the object that made the zone (it may be gone)
    TransformValue boxTransform;        // world to box space: the inverse of the owner's world transform
    Math::Vec3 boxMin;
    Math::Vec3 boxMax;
    std::uint32_t packKey = 0;
    std::uint32_t homeWorldKey = 0;
    std::uint32_t teardownYield = 0; // non-zero: the pack request lets world teardown yield

    // Sets the box, stretched so that it reaches at least 0.1 below and 2.0 above the entry plane.
    void SetBox(const Math::Vec3& lower, const Math::Vec3& upper);
    // Whether the point (world space) lies in the box, faces included.
    bool ContainsPoint(const Math::Vec3& point) const;
    // Whether the player, now in front of the entry plane, is in the box or passed through the plane
    // inside the box since the previous step.
    bool PlayerCrossed(const vur::ziz::GameObject& player) const;
    // Tells the zone's objects that the player entered (message 206 with the pack key).
    void SendEnterMessages() const;
};

// The player object's position, and where it was at the end of the previous step (its position when it
// has no collision shapes that keep the previous transform).
Math::Vec3 PlayerPosition(const vur::ziz::GameObject& player);
Math::Vec3 PreviousPlayerPosition(const vur::ziz::GameObject& player);

// The zone the player was last near and has not entered yet; null when none.
const StreamingZone*& CachedZone();
// Forgets the cached zone (the player moved to another world, the session restarted, a script loaded a
// pack).
void ForgetCachedZone();

} // namespace Engine::World::Streaming
