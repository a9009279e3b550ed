// The small typed resources that game objects name: object lists and object groups, animation-set
// lists, volume tables and object volume records, and the collision set (the collision code's
// CollisionSet with its CollisionParts and SurfaceTables). Each deserializer builds one record, keeps it
// in the global owning list of its kind (TypedRecords; the collision records in the lists of
// world/spatial/CollisionRecords.h and collision/shapes/CollisionSet.h) and returns it; every read is
// bounded, and a resource that cannot be read or is shorter than its fields and counts gives null (an
// animation-set list that cannot be read is an empty one). Some formats follow the loader's layout: compact
// while a pack streams, full otherwise.
#pragma once

#include "animation/sets/AnimationSet.h"
#include "resources/Requests.h"
#include "world/decode/ReaderUtilities.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {

class GameResourceLoader;

// One slot per whole word of the resource, each a game-object request.
struct ObjectList {
    std::vector<vur::ziz::GameObject*> objects;
    // Its holders: the object groups and kind-36 modifiers (a template and its copies) that refer to it;
    // the last one to let go frees it. A loaded list starts at 0 and each holder counts itself as the
    // list is stored in its slot (HolderSlot); a list made by hand starts with its one holder.
    std::uint32_t uses = 1;
};

// An object's parts record (section mask 0x800000): the objects of one group, among them the variants a
// part object switches between, shared by the objects that name it; the objects that joined a world
// count their uses.
struct ObjectGroup {
    ObjectList* list = nullptr;
    std::uint32_t value = 0;
    std::int32_t useCount = 0;

    // The group's objects; none while its list is missing.
    const std::vector<vur::ziz::GameObject*>& Objects() const;
};

// An object's animation-set list is the slot table of an object in slotted mode.
using AnimationSetList = Animation::AnimationSlots;

using VolumeBlock = World::ShapeEntryHeader;

struct VolumeTable {
    std::uint8_t count = 0;
    std::uint8_t ids[16];
    std::vector<VolumeBlock> blocks;

    VolumeTable() {
        for (std::uint8_t& id : ids)
            id = 0xFF;
    }
};

// An object's volume record (section mask 0x600).
struct ObjectVolumes {
    VolumeTable* table = nullptr;
    std::uint8_t indexCount = 0;
    std::uint8_t countD = 0;
    std::uint8_t blockCount = 0;
    std::uint8_t value = 0;
    std::vector<std::uint32_t> indices;
    std::vector<VolumeBlock> blocks;
    std::uint32_t idMask = 0;
    std::uint32_t valueB = 0;
    std::uint16_t valueC = 0;
    std::uint8_t flags[6] = {};
    std::uint8_t ready = 0;
};

template <class T> using RecordList = std::vector<std::unique_ptr<T>>;
struct TypedRecordLists {
    RecordList<ObjectList> objectLists;
    RecordList<ObjectGroup> objectGroups;
    RecordList<AnimationSetList> animationSetLists;
    RecordList<VolumeTable> volumeTables;
    RecordList<ObjectVolumes> objectVolumes;
};
TypedRecordLists& TypedRecords();
// Frees every typed record, and every collision set, collision part and surface table.
void ReleaseTypedRecords();

// Deserializers.
void* LoadObjectList(GameResourceLoader& loader, std::uint32_t identity);
// Takes the list out of the list of object lists (later entries move down) and frees it with its slots,
// after withdrawing the requests and script references still aimed at them; false when it is not there.
bool RemoveObjectList(ObjectList* list);
// Where a holder's request stores an object list: the list counts the holder as it is stored.
Requests::ResultSlot ObjectListHolderSlot(ObjectList** slot);
Requests::ResultSlot ObjectListHolderSlot(void** slot);
// A holder lets go of a list: the list's uses drop by one, and the last holder frees it (out of the
// loader's cache too, when a loader is given). A list that is no longer listed is not touched. True when
// the list was freed.
bool ReleaseObjectListUse(ObjectList* list, GameResourceLoader* loader);
void* LoadObjectGroup(GameResourceLoader& loader, std::uint32_t identity);
void* LoadAnimationSetList(GameResourceLoader& loader, std::uint32_t identity);
// Takes the list out of the list of animation-set lists and frees it; false when it is not there.
bool RemoveAnimationSetList(AnimationSetList* list);
void* LoadVolumeTable(GameResourceLoader& loader, std::uint32_t identity);
void* LoadObjectVolumes(GameResourceLoader& loader, std::uint32_t identity);
// A Collision::CollisionSet, a Collision::CollisionPart (null for a kind other than 1, 2, 3, 5 or 7) and a
// Collision::SurfaceTable.
void* LoadCollisionShapeSet(GameResourceLoader& loader, std::uint32_t identity);
void* LoadCollisionShape(GameResourceLoader& loader, std::uint32_t identity);
void* LoadShapeSurfaceTable(GameResourceLoader& loader, std::uint32_t identity);

// Releases an object group (taken out of its list and, when a loader is given, out of its cache) and its
// use of its object list, which goes with the group unless kind-36 modifiers still hold it; a group
// that is not in the list is left alone (not even read).
void DestroyLoadedRecord(GameResourceLoader* loader, ObjectGroup* group);

} // namespace Engine::Resource
