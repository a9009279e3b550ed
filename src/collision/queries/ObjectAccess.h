// What the collision queries read of a game object beyond its collision records: its position, its
// scale, and the state bytes that let it take part in queries (listed: in the world's lists; enabled:
// the state boolean of bit 1, set while the object is shown and takes part in collision queries).
#pragma once

#include "core/math/Vector.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstdint>

namespace Engine::Collision {

// State word bits the collision code reads.
namespace StateFlags {
inline constexpr std::uint32_t ColliderEntries = 0x20;
inline constexpr std::uint32_t InBroadphase = 0x80;
inline constexpr std::uint32_t ExcludedFromCasts = 0x1000000;
inline constexpr std::uint32_t VolumeLocked = 0x2000000;
} // namespace StateFlags

inline Math::Vec3 PositionOf(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

inline bool IsListed(const vur::ziz::GameObject& object) {
    return object.state.listed != 0;
}

inline bool IsEnabled(const vur::ziz::GameObject& object) {
    return object.state.drawn != 0;
}

// The largest of the three axis scales with the scale flag, else 1.
inline float LargestScale(const vur::ziz::GameObject& object) {
    const auto& m = object.worldTransform.matrix.m;
    return object.worldTransform.flags.hasScale ? std::max({m[0][3], m[1][3], m[2][3]}) : 1.0f;
}

} // namespace Engine::Collision
