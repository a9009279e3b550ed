/*
 * Creates and frees the payloads of the zone modifiers and keeps the lists that refer to them in
 * step. CopyZoneBlock builds a record, swaps it in and registers it with a world's volume list or
 * the distance list; ReleaseZoneBlock takes the record and those registrations away again. Both
 * drop an old payload through FreeZoneRecord, so resource requests are withdrawn while the slots
 * they aim at still exist. The distance list and the inside flag are shared state handed out by
 * reference.
 */
#include "world/components/camerazones/ZoneBlocks.h"

#include "core/AppState.h"
#include "fx/screen/ScreenState.h"
#include "resources/Requests.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <memory>

namespace Engine::World::Components {
namespace {

std::vector<DistancePostFxEntry> distanceList = [] {
    std::vector<DistancePostFxEntry> list;
    list.reserve(DistancePostFxCapacity);
    return list;
}();
bool inVolume = false;

// Relies on the three kinds being consecutive numbers, 39 to 41.
bool IsZoneKind(std::uint32_t kind) {
    return kind >= PostFxVolumeKind && kind <= DistancePostFxKind;
}

// Requests still aimed at the record's portal or target slots store nothing once it goes.
template <class T> void WithdrawRecordSlots(const std::shared_ptr<void>& payload) {
    // The range runs from the record's first byte to one past its last, so it covers every slot
    // inside the record.
    if (payload)
        Resource::Requests::WithdrawSlots(payload.get(), static_cast<const T*>(payload.get()) + 1);
}

// The withdrawal has to come before the reset, as it needs the record's address range. A boundary
// holds no object slots, so its payload is simply dropped.
void FreeZoneRecord(Modifier& m) {
    if (!m.payload)
        return;
    if (m.kind == PostFxVolumeKind)
        WithdrawRecordSlots<PostFxVolume>(m.payload);
    else if (m.kind == DistancePostFxKind)
        WithdrawRecordSlots<DistancePostFx>(m.payload);
    m.payload.reset();
}

bool InVolumeList(const vur::ziz::WorldContainer& world, const vur::ziz::GameObject* owner) {
    return std::any_of(world.postFxVolumes.begin(), world.postFxVolumes.end(),
                       [owner](const vur::ziz::ObjectEntry& e) { return e.object == owner; });
}

// Searches every registered world, because the world that is current now need not be the one whose
// list the owner entered.
void LeaveVolumeLists(const vur::ziz::GameObject* owner) {
    for (vur::ziz::WorldContainer* world : Containers::Registered()) {
        if (!world)
            continue;
        auto& list = world->postFxVolumes;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [owner](const vur::ziz::ObjectEntry& e) { return e.object == owner; }),
                   list.end());
    }
}

} // namespace

std::vector<DistancePostFxEntry>& DistancePostFxList() {
    return distanceList;
}

bool& InCameraVolume() {
    return inVolume;
}

void CopyZoneBlock(Modifier* modifier, const Modifier* templateModifier) {
    if (!modifier || !IsZoneKind(modifier->kind))
        return;
    Modifier& m = *modifier;
    // A template of another kind counts as none: its untyped payload would be read as the wrong
    // record type.
    const Modifier* from = templateModifier && templateModifier->kind == m.kind ? templateModifier : nullptr;
    m.flags |= ModifierActive;
    vur::ziz::GameObject* owner = m.owner;
    switch (m.kind) {
    case PostFxVolumeKind: {
        auto record = std::make_shared<PostFxVolume>();
        if (from && from->payload)
            *record = *static_cast<const PostFxVolume*>(from->payload.get());
        // The new record is complete before the old one is freed, so a modifier given as its own
        // template keeps its values.
        FreeZoneRecord(m);
        m.payload = std::move(record);
        if (owner) {
            owner->bytes.cameraZone = 1;
            // Objects decoded while a pack loads, before any world is current, belong to the super world
            // the pack is merged into.
            vur::ziz::WorldContainer* world =
                Session().currentWorld ? Session().currentWorld : Session().superWorld;
            if (world && !InVolumeList(*world, owner))
                world->postFxVolumes.push_back({owner, owner->flagWord});
        }
        break;
    }
    case PostFxBoundaryKind: {
        auto record = std::make_shared<PostFxBoundary>();
        if (from && from->payload)
            *record = *static_cast<const PostFxBoundary*>(from->payload.get());
        FreeZoneRecord(m);
        m.payload = std::move(record);
        break;
    }
    // Only kind 41 gets here, since IsZoneKind has turned away everything outside the three kinds.
    default: {
        auto record = std::make_shared<DistancePostFx>();
        if (from && from->payload)
            *record = *static_cast<const DistancePostFx*>(from->payload.get());
        FreeZoneRecord(m);
        m.payload = std::move(record);
        const std::uint32_t token = owner ? Objects::TokenOf(owner) : 0;
        const bool listed = std::any_of(distanceList.begin(), distanceList.end(), [&](const auto& e) {
            return e.ownerToken == token && e.modifier == modifier;
        });
        // Inserting at the front shifts the whole list, so no iterator or reference into it stays
        // valid across this call.
        if (!listed)
            distanceList.insert(distanceList.begin(), {token, modifier});
        break;
    }
    }
}

void ReleaseZoneBlock(Modifier* modifier) {
    if (!modifier)
        return;
    Modifier& m = *modifier;
    // Noted before the record is freed, because afterwards the payload is null and no longer shows
    // that there was one.
    const bool freedVolume = m.kind == PostFxVolumeKind && m.payload;
    if (IsZoneKind(m.kind))
        FreeZoneRecord(m);
    distanceList.erase(std::remove_if(distanceList.begin(), distanceList.end(),
                                      [modifier](const auto& e) { return e.modifier == modifier; }),
                       distanceList.end());
    vur::ziz::GameObject* owner = m.owner;
    if (!freedVolume || !owner)
        return;
    // The freed modifier has no payload now, so the search finds only other volumes. With two
    // volumes on an owner, releasing one keeps the mark at 1 and the list entry; releasing the
    // second sets 0 and removes it.
    owner->bytes.cameraZone = FindPostFxVolume(owner) ? 1 : 0;
    if (!owner->bytes.cameraZone)
        LeaveVolumeLists(owner);
}

// Entries already in the distance list stay; only the flag and the reserved capacity are restored.
void ResetZoneState() {
    inVolume = false;
    if (distanceList.capacity() < DistancePostFxCapacity)
        distanceList.reserve(DistancePostFxCapacity);
}

// With an effect count of 10, numbers 0 to 9 change one entry, -1 changes the first ten, and 10 or
// -2 changes nothing.
void SetPostFxLock(std::int32_t effect, bool locked) {
    auto& table = FX::ScreenEffects::PostFxLockTable();
    const std::uint32_t count = FX::ScreenEffects::EffectCount(Core::CurrentGame());
    const std::uint8_t value = locked ? 1 : 0;
    if (effect == -1)
        std::fill(table.begin(), table.begin() + count, value);
    else if (effect >= 0 && static_cast<std::uint32_t>(effect) < count)
        table[static_cast<std::size_t>(effect)] = value;
}

// The result points into the modifier's payload, so it must not be kept past a CopyZoneBlock or
// ReleaseZoneBlock on that modifier.
PostFxBoundary* FindPostFxBoundary(const vur::ziz::GameObject* object) {
    if (!object)
        return nullptr;
    for (const Modifier* m : object->modifiers)
        if (m && m->kind == PostFxBoundaryKind && m->payload)
            return static_cast<PostFxBoundary*>(m->payload.get());
    return nullptr;
}

PostFxVolume* FindPostFxVolume(const vur::ziz::GameObject* object) {
    if (!object)
        return nullptr;
    for (const Modifier* m : object->modifiers)
        if (m && m->kind == PostFxVolumeKind && m->payload)
            return static_cast<PostFxVolume*>(m->payload.get());
    return nullptr;
}

} // namespace Engine::World::Components
