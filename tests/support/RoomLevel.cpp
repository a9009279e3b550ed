/*
 * Builds small room-and-portal scenes by entering objects into the borrowed world and giving them
 * payloads that the visibility code reads. Rooms and portals go through the global portal
 * registration, whereas occluders only carry a payload already flagged as registered. Because the
 * record lists are global, two levels alive at once would clear each other's records.
 */
#include "support/RoomLevel.h"

#include "world/components/framework/Modifier.h"
#include "world/view/Portals.h"

#include <memory>

namespace Karnwick::Testing {

using Engine::World::Components::RoomPortalPayload;

// Copies the payload into shared storage, so later changes to the argument have no effect. The
// returned reference stays valid while the modifier keeps its payload, because moving the shared
// pointer does not move the object it points to.
RoomPortalPayload& AddRoomPortalModifier(vur::ziz::GameObject& object, const RoomPortalPayload& payload) {
    auto* modifier = new Engine::World::Components::Modifier();
    modifier->kind = 36;
    modifier->owner = &object;
    auto stored = std::make_shared<RoomPortalPayload>(payload);
    RoomPortalPayload& result = *stored;
    modifier->payload = std::move(stored);
    object.modifiers.push_back(modifier);
    return result;
}

RoomLevel::RoomLevel(WorldBuilder& world) : world_(world) {
    Engine::World::ClearPortalRecords();
}

// The records were registered with object pointers, so they are dropped here rather than left for
// the next test.
RoomLevel::~RoomLevel() {
    Engine::World::ClearPortalRecords();
}

vur::ziz::GameObject& RoomLevel::Room(std::uint32_t id, const std::array<float, 3>& centre,
                                      const std::array<float, 3>& half) {
    vur::ziz::GameObject& object = world_.Object()
                                       .At(centre[0], centre[1], centre[2])
                                       .Box({-half[0], -half[1], -half[2]}, {half[0], half[1], half[2]})
                                       .Enter();
    RoomPortalPayload payload;
    // Mode 0 makes the payload a room, mode 1 a portal and mode 2 an occluder.
    payload.mode = 0;
    payload.key = 0x1000 + id;
    payload.value = id;
    Engine::World::RegisterPortalRecord(&object, AddRoomPortalModifier(object, payload));
    // This must directly follow the registration, as it takes the last room in the global list to
    // be the one just added.
    Engine::World::Rooms().back().items.emplace();
    return object;
}

vur::ziz::GameObject& RoomLevel::Portal(std::uint32_t firstId, std::uint32_t secondId,
                                        const std::array<float, 3>& centre,
                                        const std::array<float, 3>& half) {
    vur::ziz::GameObject& object = world_.Object()
                                       .At(centre[0], centre[1], centre[2])
                                       .Box({-half[0], -half[1], -half[2]}, {half[0], half[1], half[2]})
                                       .Enter();
    RoomPortalPayload payload;
    payload.mode = 1;
    // For a portal, key and value hold the two room ids as given, without the 0x1000 offset that a
    // room's own key has.
    payload.key = firstId;
    payload.value = secondId;
    Engine::World::RegisterPortalRecord(&object, AddRoomPortalModifier(object, payload));
    return object;
}

vur::ziz::GameObject& RoomLevel::Thing(const std::array<float, 3>& centre, float half) {
    vur::ziz::GameObject& object = world_.BoxAt(centre[0], centre[1], centre[2], half);
    object.flagWord |= vur::ziz::ObjectFlags::SpawnedCopy;
    return object;
}

vur::ziz::GameObject& RoomLevel::Occluder(const std::array<float, 3>& centre, float h) {
    vur::ziz::GameObject& object = world_.Object().At(centre[0], centre[1], centre[2]).Enter();
    RoomPortalPayload payload;
    payload.mode = 2;
    payload.quadValid = 1;
    // The corners are offsets from the object's centre, in order around the square; with h = 2
    // they run from (-2, -2, 0) to (2, 2, 0).
    const float corners[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            payload.quad.corners[i][j] = corners[i][j];
    payload.quad.normal[2] = 1.0f;
    payload.flags = Engine::World::Components::RoomPortalRegistered;
    AddRoomPortalModifier(object, payload);
    return object;
}

} // namespace Karnwick::Testing
