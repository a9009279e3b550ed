// Rooms, portals and occluders of a world. An object with a kind-36 modifier stands, by the payload's
// mode, for a room (a box-shaped cell of space), a portal (an opening between two rooms, given by the
// ids of the rooms it joins) or, in the third game, an occluder quad. The per-world update registers
// each payload once; the lists here are global to the loaded world and emptied when it is unloaded. The
// view visibility (world/view/ViewVisibility.h) walks them.
//
// Main thread only.
#pragma once

#include "core/math/Vector.h"
#include "resources/Handles.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Engine::World {

struct Room {
    Resource::References::HandlePtr reference; // null when no handle could be had
    vur::ziz::GameObject* owner = nullptr;
    std::uint32_t id = 0;
    // The owner's kind-36 items, when it has such a list.
    std::optional<std::vector<vur::ziz::GameObject*>> items;
    // Rebuilt by every visibility query.
    std::vector<vur::ziz::GameObject*> objects;
    std::vector<std::uint64_t> portals;
};

struct Portal {
    vur::ziz::GameObject* owner = nullptr;
    std::uint32_t firstRoomId = 0;
    std::uint32_t secondRoomId = 0;
    std::int32_t roomA = -1; // -1: no registered room has the id
    std::int32_t roomB = -1;
    Math::Vec3 normalA{};
    Math::Vec3 normalB{};
    Math::Vec3 corners[4] = {}; // relative to the owner's position
    std::uint8_t visited = 0;
    float squaredDistance = 0.0f;
};

std::vector<Room>& Rooms();
std::vector<Portal>& Portals();
// Set whenever the lists are relinked; the visibility query reads and clears it.
bool& RoomsChanged();
// Empties both lists, giving the rooms' handles back (world unload).
void ClearPortalRecords();

// Registers the payload by its mode unless it is registered already; sets its registered bit.
void RegisterPortalRecord(vur::ziz::GameObject* owner, Components::RoomPortalPayload& payload);
// Removes the object's room or portal record (and deactivates its occluder quad), and takes the object
// out of every room's item and object lists, so that no record keeps a pointer to it.
void RemovePortalRecords(vur::ziz::GameObject* object);
// Remove one record, then relink (the portals keep their normals).
void RemoveRoom(std::uint32_t key);
void RemovePortal(std::uint32_t firstId, std::uint32_t secondId);
// The room indices of every portal and the portal lists of every room, anew.
void RelinkPortals();
// Normal A and B of the portal; each linked side's normal points towards its room's owner.
void OrientPortal(Portal& portal);

// 1 when the object's volume lies inside the room owner's box, 0 when it overlaps it, -1 otherwise
// (also when the room owner's volume is not a box).
int RoomContainsObject(const vur::ziz::GameObject& room, const vur::ziz::GameObject& object);
bool VolumesOverlap(const vur::ziz::GameObject& room, const vur::ziz::GameObject& object);

// Volume forms of an object's working bounds.
enum class VolumeForm { Box, Sphere, Capsule };
VolumeForm FormOf(const vur::ziz::ObjectBounds& bounds);

} // namespace Engine::World
