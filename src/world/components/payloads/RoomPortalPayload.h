// The payload of a kind-36 modifier (a resource item): its owner stands for a room, a portal between two
// rooms, or (third game) an occluder quad. The world registers it once and removes its records when the
// owner is destroyed; the modifier code creates, copies and releases it.
#pragma once

#include <cstdint>

namespace Engine::World::Components {

// Four corners relative to the owner's position, then the (not normalised) normal: 60 bytes.
struct Kind36Quad {
    float corners[4][3] = {};
    float normal[3] = {};
};
static_assert(sizeof(Kind36Quad) == 60);

struct RoomPortalPayload {
    Kind36Quad quad;
    // Set while the quad is written and active (the occluder byte).
    std::uint8_t quadValid = 0;
    // 0 room (object list), 1 portal (plane), 2 occluder quad (third game).
    std::uint32_t mode = 0;
    // For a room the resource key of its data (its first id); for a portal the id of its first room.
    std::uint32_t key = 0;
    // For a room its room id; for a portal the id of its second room.
    std::uint32_t value = 0;
    // Bit 0 set once the world registered the payload.
    std::uint32_t flags = 0;
    std::int32_t resourceIndex = -1;
    std::uint32_t version = 0;
};

inline constexpr std::uint32_t RoomPortalRegistered = 0x1;

} // namespace Engine::World::Components
