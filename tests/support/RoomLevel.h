// Room-and-portal levels for the view visibility tests, built on a WorldBuilder: each room, portal and
// occluder is a box object entered into the world with a kind-36 modifier whose payload is registered
// the way the per-world update registers it.
//
//   WorldBuilder world;
//   RoomLevel level(world);
//   level.Room(1, {0, 0, 0}, {5, 5, 5});          // room id 1, box half extents 5
//   level.Room(2, {0, 0, 15}, {5, 5, 5});
//   level.Portal(1, 2, {0, 0, 5}, {2, 2, 0.1f});  // a quad in the mid z plane
//
// The level empties the global room and portal lists when it starts and when it ends.
#pragma once

#include "support/WorldBuilder.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Gives the object a kind-36 modifier with the payload; returns the payload the modifier owns.
Engine::World::Components::RoomPortalPayload&
AddRoomPortalModifier(vur::ziz::GameObject& object,
                      const Engine::World::Components::RoomPortalPayload& payload);

class RoomLevel {
public:
    explicit RoomLevel(WorldBuilder& world);
    ~RoomLevel();
    RoomLevel(const RoomLevel&) = delete;
    RoomLevel& operator=(const RoomLevel&) = delete;

    // A registered room (its data key is 0x1000 + id) with an empty item list.
    vur::ziz::GameObject& Room(std::uint32_t id, const std::array<float, 3>& centre,
                               const std::array<float, 3>& half);
    // A registered portal joining the rooms with the two ids.
    vur::ziz::GameObject& Portal(std::uint32_t firstId, std::uint32_t secondId,
                                 const std::array<float, 3>& centre, const std::array<float, 3>& half);
    // A box object sorted into rooms by every query (flag 0x20000).
    vur::ziz::GameObject& Thing(const std::array<float, 3>& centre, float half);
    // An active occluder quad of the third game: a square of half size h in the plane z = centre.z,
    // facing along z.
    vur::ziz::GameObject& Occluder(const std::array<float, 3>& centre, float h);

private:
    WorldBuilder& world_;
};

} // namespace Karnwick::Testing
