/*
 * Keeps the lists of rooms and portals with the links between them, and tells how an object's
 * volume lies against a room. RegisterPortalRecord turns a payload into a room, a portal or an
 * occluder quad. Adding or removing a single record relinks both lists, because rooms and portals
 * refer to each other by index. A new record also orients the portals' normals again by the
 * position of a linked room's owner. The records hold plain object pointers, so
 * RemovePortalRecords has to run while the object still exists.
 */
#include "world/view/Portals.h"

#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/KindPayload.h"
#include "world/components/payloads/RoomPortalItems.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::World {
namespace {

constexpr std::uint32_t Kind36 = 36;

struct PortalRecords {
    std::vector<Room> rooms;
    std::vector<Portal> portals;
    bool changed = false;
};

// One set for the whole process, built on the first call.
PortalRecords& Records() {
    static PortalRecords records;
    return records;
}

Math::Vec3 OwnerPosition(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

// Release takes the raw pointer, so it comes before the reset; after the reset a second call does
// nothing.
void ReleaseReference(Room& room) {
    if (room.reference) {
        Resource::References::Release(room.reference.get());
        room.reference.reset();
    }
}

// Fills each hole with the last element, so the list's order is not kept. The index stays put
// after a hit, because the element moved in has not been compared yet.
void ErasePointer(std::vector<vur::ziz::GameObject*>& list, const vur::ziz::GameObject* object) {
    for (std::size_t i = 0; i < list.size();) {
        if (list[i] == object) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

// Moves the last room into the gap, which changes that room's index: with four rooms and index 1,
// room 3 becomes room 1. The relink then renews the indices that the portals hold.
void RemoveRoomAt(std::size_t index) {
    std::vector<Room>& rooms = Records().rooms;
    Room& room = rooms[index];
    ReleaseReference(room);
    room.items.reset();
    room.objects.clear();
    room.portals.clear();
    if (index + 1 != rooms.size())
        room = std::move(rooms.back());
    rooms.pop_back();
    RelinkPortals();
}

// Flattens the owner's box to a rectangle through the middle of its thinnest axis. A box from (0,
// 0, 0) to (4, 0.2, 3) is thinnest in y, so its corners lie at y = 0.1 and span x 0 to 4 and z 0
// to 3. Unless x or y is strictly the thinnest, the quad is flat in z. Without an owner the
// corners keep their zeros.
void SetPortalQuad(Portal& portal, const vur::ziz::GameObject* owner) {
    if (!owner)
        return;
    const float* box = owner->bounds.working;
    const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
    const float ex = x1 - x0, ey = y1 - y0, ez = z1 - z0;
    Math::Vec3* c = portal.corners;
    if (std::fabs(ey) > std::fabs(ex) && std::fabs(ez) > std::fabs(ex)) {
        const float xm = x0 + ex * 0.5f;
        c[0] = {xm, y0, z0}, c[1] = {xm, y1, z0}, c[2] = {xm, y1, z1}, c[3] = {xm, y0, z1};
    } else if (std::fabs(ex) > std::fabs(ey) && std::fabs(ez) > std::fabs(ey)) {
        const float ym = y0 + ey * 0.5f;
        c[0] = {x0, ym, z0}, c[1] = {x1, ym, z0}, c[2] = {x1, ym, z1}, c[3] = {x0, ym, z1};
    } else {
        const float zm = z0 + ez * 0.5f;
        c[0] = {x0, y0, zm}, c[1] = {x1, y0, zm}, c[2] = {x1, y1, zm}, c[3] = {x0, y1, zm};
    }
}

// The order matters: OrientPortal picks its reference room by the indices RelinkPortals has just
// set. The whole list is done again because a new room may give an older portal its first linked
// side.
void RelinkAndOrient() {
    RelinkPortals();
    for (Portal& portal : Records().portals)
        OrientPortal(portal);
}

} // namespace

std::vector<Room>& Rooms() {
    return Records().rooms;
}

std::vector<Portal>& Portals() {
    return Records().portals;
}

bool& RoomsChanged() {
    return Records().changed;
}

// The handles go back first, while the rooms still hold them.
void ClearPortalRecords() {
    PortalRecords& records = Records();
    for (Room& room : records.rooms)
        ReleaseReference(room);
    records.rooms.clear();
    records.portals.clear();
    records.changed = false;
}

// Both markers are NaN bit patterns, which a float comparison would not find equal, so the bits
// are compared instead. For a sphere or capsule the sixth bound is therefore a marker and no
// coordinate.
VolumeForm FormOf(const vur::ziz::ObjectBounds& bounds) {
    const std::uint32_t marker = std::bit_cast<std::uint32_t>(bounds.working[5]);
    if (marker == 0xFFFFFFFFu)
        return VolumeForm::Sphere;
    if (marker == 0xFFFFFFFEu)
        return VolumeForm::Capsule;
    return VolumeForm::Box;
}

void RegisterPortalRecord(vur::ziz::GameObject* owner, Components::RoomPortalPayload& payload) {
    if (payload.flags & Components::RoomPortalRegistered)
        return;
    switch (payload.mode) {
    case 0: {
        Room room;
        // For a room, key names the resource handle and value is the id by which portals find it.
        room.reference = Resource::References::AcquireByKey(payload.key);
        room.owner = owner;
        room.id = payload.value;
        if (owner) {
            Components::Kind36Items items = Components::FindKind36Items(owner);
            if (items.found)
                room.items = std::move(items.objects);
        }
        Records().rooms.push_back(std::move(room));
        RelinkAndOrient();
        break;
    }
    case 1: {
        Portal portal;
        portal.owner = owner;
        // For a portal, key and value are the ids of the two rooms. Neither has to be registered
        // yet: the relink after a later room fills in the index.
        portal.firstRoomId = payload.key;
        portal.secondRoomId = payload.value;
        SetPortalQuad(portal, owner);
        Records().portals.push_back(portal);
        RelinkAndOrient();
        break;
    }
    case 2:
        // Only game index 2 builds the quad, from the bounds as they stand now. A nonzero
        // quadValid is left alone.
        if (Core::App().gameIndex == 2 && owner) {
            const float* box = owner->bounds.working;
            const float lo[3] = {box[0], box[1], box[2]};
            const float hi[3] = {box[3], box[4], box[5]};
            payload.quad = Components::BuildKind36Quad(lo, hi);
            if (payload.quadValid == 0)
                payload.quadValid = 1;
        }
        break;
    default:
        break;
    }
    // Set for every mode, even one that added nothing, so a second call returns at once.
    payload.flags |= Components::RoomPortalRegistered;
}

void RemovePortalRecords(vur::ziz::GameObject* object) {
    if (!object)
        return;
    for (Components::Modifier* modifier : object->modifiers) {
        if (!modifier)
            continue;
        auto* payload = static_cast<Components::RoomPortalPayload*>(
            const_cast<void*>(Components::KindPayload(*modifier, Kind36)));
        if (!payload)
            continue;
        if (payload->mode == 0)
            RemoveRoom(payload->key);
        else if (payload->mode == 1)
            RemovePortal(payload->key, payload->value);
        payload->quadValid = 0;
        // Only the first modifier with a kind-36 payload counts.
        break;
    }
    // A room or portal whose record could not be found by its ids (a room without a handle) must not
    // outlive its owner either.
    std::vector<Room>& rooms = Records().rooms;
    // Runs from the back because RemoveRoomAt fills index i with the last room, which this loop
    // has already checked.
    for (std::size_t i = rooms.size(); i-- > 0;)
        if (rooms[i].owner == object)
            RemoveRoomAt(i);
    std::vector<Portal>& portals = Records().portals;
    const std::size_t before = portals.size();
    std::erase_if(portals, [object](const Portal& portal) { return portal.owner == object; });
    if (portals.size() != before)
        RelinkPortals();
    for (Room& room : rooms) {
        if (room.items)
            ErasePointer(*room.items, object);
        std::erase(room.objects, object);
    }
}

// Removes the first match only. Rooms without a handle are passed over; RemovePortalRecords finds
// those by their owner.
void RemoveRoom(std::uint32_t key) {
    std::vector<Room>& rooms = Records().rooms;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].reference && rooms[i].reference->key == static_cast<std::int32_t>(key)) {
            RemoveRoomAt(i);
            return;
        }
    }
}

// The ids must come in the stored order: a portal registered with 3 and 7 is not found by 7 and 3.
// The last portal takes the gap, so the relink has to renew the rooms' portal indices.
void RemovePortal(std::uint32_t firstId, std::uint32_t secondId) {
    std::vector<Portal>& portals = Records().portals;
    for (std::size_t i = 0; i < portals.size(); ++i) {
        if (portals[i].firstRoomId == firstId && portals[i].secondRoomId == secondId) {
            if (i + 1 != portals.size())
                portals[i] = portals.back();
            portals.pop_back();
            RelinkPortals();
            return;
        }
    }
}

// Compares every room with every portal by id and stores indices both ways. With room ids 5 and 9
// and one portal from 9 to 5, the portal gets roomA = 1 and roomB = 0, and both rooms list portal
// 0. If two rooms share an id, both list the portal, but its index names the later room.
void RelinkPortals() {
    PortalRecords& records = Records();
    for (Room& room : records.rooms)
        room.portals.clear();
    for (Portal& portal : records.portals)
        portal.roomA = portal.roomB = -1;
    for (std::size_t i = 0; i < records.rooms.size(); ++i) {
        const std::uint32_t id = records.rooms[i].id;
        for (std::size_t j = 0; j < records.portals.size(); ++j) {
            Portal& portal = records.portals[j];
            if (id == portal.firstRoomId)
                portal.roomA = static_cast<std::int32_t>(i);
            else if (id == portal.secondRoomId)
                portal.roomB = static_cast<std::int32_t>(i);
            else
                continue;
            records.rooms[i].portals.push_back(j);
        }
    }
    records.changed = true;
}

// The normals are the cross product of two edges and its negative, not scaled to unit length. Room
// A's owner decides the direction if A is linked, otherwise room B's. Corners (0, 0.1, 0), (4,
// 0.1, 0), (4, 0.1, 3) give (0, -12, 0); if room A's owner lies 5 further along y, the dot product
// is -60 and the normals are swapped.
void OrientPortal(Portal& portal) {
    const Math::Vec3 n =
        Math::Cross(portal.corners[0] - portal.corners[1], portal.corners[1] - portal.corners[2]);
    portal.normalA = n;
    portal.normalB = -n;
    const bool sideA = portal.roomA >= 0;
    const std::int32_t reference = sideA ? portal.roomA : portal.roomB;
    const std::vector<Room>& rooms = Records().rooms;
    // Without a usable reference room the normals stay as the corner order gave them.
    if (reference < 0 || static_cast<std::size_t>(reference) >= rooms.size() || !portal.owner ||
        !rooms[reference].owner)
        return;
    const Math::Vec3 d = OwnerPosition(*rooms[reference].owner) - OwnerPosition(*portal.owner);
    if (Math::Dot(sideA ? portal.normalA : portal.normalB, d) < 0.0f)
        std::swap(portal.normalA, portal.normalB);
}

// Compares relative to the room's position and uses translations only, so both volumes count as
// axis-aligned. In z a tolerance of 0.1 applies at floor and ceiling, in x and y none: in a room
// from z 0 to 3, a capsule of height 1.8 standing at -0.05 is still inside.
int RoomContainsObject(const vur::ziz::GameObject& room, const vur::ziz::GameObject& object) {
    if (FormOf(room.bounds) != VolumeForm::Box)
        return -1;
    const float* r = room.bounds.working;
    const float* o = object.bounds.working;
    const Math::Vec3 d = OwnerPosition(object) - OwnerPosition(room);
    bool inside = false;
    switch (FormOf(object.bounds)) {
    // The capsule's position is its lower end here: it reaches from d.z up to d.z + height.
    case VolumeForm::Capsule: {
        const float radius = o[3], height = o[4];
        inside = r[3] >= d.x + radius && r[4] >= d.y + radius && r[0] <= d.x - radius &&
                 r[1] <= d.y - radius && r[5] >= d.z + height - 0.1f && r[2] <= d.z + 0.1f;
        break;
    }
    case VolumeForm::Sphere: {
        const float radius = o[3];
        inside = r[3] >= d.x + radius && r[4] >= d.y + radius && r[0] <= d.x - radius &&
                 r[1] <= d.y - radius && r[5] >= d.z + radius - 0.1f && r[2] <= d.z - radius + 0.1f;
        break;
    }
    case VolumeForm::Box:
        inside = r[3] >= d.x + o[3] && r[0] <= d.x + o[0] && r[4] >= d.y + o[4] && r[1] <= d.y + o[1] &&
                 r[5] >= d.z + o[5] - 0.1f && r[2] <= d.z + o[2] + 0.1f;
        break;
    }
    if (inside)
        return 1;
    return VolumesOverlap(room, object) ? 0 : -1;
}

// Reads the room's bounds as a box without checking their form; RoomContainsObject does that
// before it calls. Boxes that merely touch count as overlapping.
bool VolumesOverlap(const vur::ziz::GameObject& room, const vur::ziz::GameObject& object) {
    const Math::Vec3 rp = OwnerPosition(room);
    const float* rb = room.bounds.working;
    const float lo[3] = {rp.x + rb[0], rp.y + rb[1], rp.z + rb[2]};
    const float hi[3] = {rp.x + rb[3], rp.y + rb[4], rp.z + rb[5]};
    const Math::Vec3 op = OwnerPosition(object);
    const float* ob = object.bounds.working;
    const float p[3] = {op.x, op.y, op.z};
    const VolumeForm form = FormOf(object.bounds);
    if (form == VolumeForm::Box) {
        for (int i = 0; i < 3; ++i)
            if (p[i] + ob[3 + i] < lo[i] || p[i] + ob[i] > hi[i])
                return false;
        return true;
    }
    const float radius = ob[3];
    float centre[3], distance[3];
    // The gap between centre and box on each axis, 0 between the faces. With faces at 0 and 4, a
    // centre at 5.5 gives 1.5 and one at 3 gives 0.
    for (int i = 0; i < 3; ++i) {
        centre[i] = p[i] + ob[i];
        distance[i] = centre[i] < lo[i] ? lo[i] - centre[i] : (centre[i] > hi[i] ? centre[i] - hi[i] : 0.0f);
    }
    if (form == VolumeForm::Sphere)
        return distance[0] <= radius && distance[1] <= radius && distance[2] <= radius;
    const float height = ob[4];
    if (distance[0] > radius || distance[1] > radius)
        return false;
    if (std::fabs((lo[2] + hi[2]) * 0.5f - centre[2]) > height)
        return false;
    float nearest[2];
    for (int i = 0; i < 2; ++i)
        nearest[i] = std::fabs(lo[i] - centre[i]) < std::fabs(hi[i] - centre[i]) ? lo[i] : hi[i];
    const float dx = nearest[0] - centre[0], dy = nearest[1] - centre[1];
    return radius >= std::sqrt(dx * dx + dy * dy);
}

} // namespace Engine::World
