// Small tests the contact code shares: edge interiors of a feature code, zero vectors, part flags.
#pragma once

#include "collision/contacts/Contact.h"

#include <cstdint>

namespace Engine::Collision {

// Part flag 0x04: a mesh that clears restLock and that moving bodies meet from both sides.
inline constexpr std::uint8_t PartKeepsRest = 0x04;

// An edge of the triangle, not at one of its ends.
inline bool IsEdgeInterior(std::uint32_t code) {
    return (code & ContactFlags::EdgeMask) && !(code & ContactFlags::AtVertex);
}

// The vector's horizontal part made unit length (zero stays zero).
inline Vec3 Horizontal(const Vec3& v) {
    return Math::Normalize3({v.x, v.y, 0.0f});
}

inline bool NonZero(const Vec3& v) {
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

} // namespace Engine::Collision
