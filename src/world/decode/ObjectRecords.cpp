// Object lists, object groups and animation-set lists, and the lists that own every typed record.
#include "ai/code/PendingReferences.h"
#include "animation/sets/AnimationSetLoader.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/TypedRecords.h"
#include "world/spatial/CollisionRecords.h"

#include <algorithm>

namespace Engine::Resource {

// The lists are built on the first call and shared by every loader; their unique_ptr elements keep
// a record's address fixed while a list grows.
TypedRecordLists& TypedRecords() {
    static TypedRecordLists lists;
    return lists;
}

// Records are freed directly here: no request is withdrawn and no loader is told, so nothing may
// still aim at their slots or hold their addresses afterwards.
void ReleaseTypedRecords() {
    TypedRecords() = TypedRecordLists{};
    World::TriangleSetLists::All().clear();
    World::TriangleSets::All().clear();
    Collision::SurfaceTables::All().clear();
}

namespace {

// Compares addresses only, so a record that is not in the list is never read.
template <class T> bool EraseRecord(RecordList<T>& list, const T* record) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const std::unique_ptr<T>& owned) { return owned.get() == record; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

void* LoadObjectList(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    auto& lists = TypedRecords().objectLists;
    lists.push_back(std::make_unique<ObjectList>());
    ObjectList* list = lists.back().get();
    list->uses = 0; // each holder counts itself as its slot takes the list
    // The slots get their final size before any address is handed out, because growing the vector
    // later would move the memory that queued requests write to. A trailing partial word is
    // dropped: 10 bytes give 2 slots.
    list->objects.assign(bytes.size() / 4, nullptr);
    for (std::size_t i = 0; i < list->objects.size(); ++i) {
        const std::uint32_t key = LoadU32(bytes.data() + 4 * i);
        Requests::Enqueue(key, &list->objects[i], LoadGameObject);
        // The slot is now known to both the request queue and the script references, which is why
        // RemoveObjectList has to detach it from both.
        AI::PendingReferences::BindSlot(key, &list->objects[i]);
    }
    return list;
}

// Frees the list whatever its use count says and leaves the loader's cache alone;
// ReleaseObjectListUse looks after both before it calls this.
bool RemoveObjectList(ObjectList* list) {
    auto& lists = TypedRecords().objectLists;
    const auto it = std::find_if(lists.begin(), lists.end(), [&](const std::unique_ptr<ObjectList>& owned) {
        return owned.get() == list;
    });
    if (it == lists.end())
        return false;
    if (!list->objects.empty()) {
        // Must come before the erase, since the slots die with the list and a late result would be
        // written to freed memory. The first call takes an end pointer, the second a length in
        // bytes.
        vur::ziz::GameObject** first = list->objects.data();
        Requests::WithdrawSlots(first, first + list->objects.size());
        AI::PendingReferences::UnbindSlotsInRange(first,
                                                  list->objects.size() * sizeof(vur::ziz::GameObject*));
    }
    lists.erase(it);
    return true;
}

namespace {

// A load that gave null stores null and counts no holder.
void CountHolder(void* object) {
    if (object)
        ++static_cast<ObjectList*>(object)->uses;
}

} // namespace

// Counting happens when the result is stored, not when the request is queued, so a request that
// never completes leaves no use behind. Two holders served with the same list bring it from 0 to
// 2.
Requests::ResultSlot ObjectListHolderSlot(ObjectList** slot) {
    return Requests::ResultSlot{slot, [](void* target, void* object) {
                                    *static_cast<ObjectList**>(target) = static_cast<ObjectList*>(object);
                                    CountHolder(object);
                                }};
}

Requests::ResultSlot ObjectListHolderSlot(void** slot) {
    return Requests::ResultSlot{slot, [](void* target, void* object) {
                                    *static_cast<void**>(target) = object;
                                    CountHolder(object);
                                }};
}

// The pointer is looked up among the listed lists before it is read, so one that was already freed
// only gives false. With two uses, the first call lowers the count to 1 and returns false, and the
// second frees the list and returns true. A count of 0 also frees it.
bool ReleaseObjectListUse(ObjectList* list, GameResourceLoader* loader) {
    auto& lists = TypedRecords().objectLists;
    if (!list || std::none_of(lists.begin(), lists.end(), [list](const std::unique_ptr<ObjectList>& owned) {
            return owned.get() == list;
        }))
        return false;
    if (list->uses > 1) {
        --list->uses;
        return false;
    }
    // The loader forgets the list first, so its cache does not keep the address of a freed record.
    if (loader)
        loader->Unregister(list);
    return RemoveObjectList(list);
}

// The first word is the key of the object list and the second a plain value. The list arrives
// through the queue, so group->list stays null until that request is served, and Objects() gives
// the empty vector meanwhile.
void* LoadObjectGroup(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 8)
        return nullptr;
    auto& groups = TypedRecords().objectGroups;
    groups.push_back(std::make_unique<ObjectGroup>());
    ObjectGroup* group = groups.back().get();
    group->value = LoadU32(bytes.data() + 4);
    Requests::Enqueue(LoadU32(bytes.data()), ObjectListHolderSlot(&group->list), LoadObjectList);
    return group;
}

void* LoadAnimationSetList(GameResourceLoader& loader, std::uint32_t identity) {
    auto& lists = TypedRecords().animationSetLists;
    lists.push_back(std::make_unique<AnimationSetList>());
    AnimationSetList* list = lists.back().get();
    list->loader = &loader;
    // A list that cannot be read is still a list, an empty one.
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return list;
    list->sets.assign(bytes.size() / 4, nullptr);
    for (std::size_t i = 0; i < list->sets.size(); ++i) {
        const std::uint32_t key = LoadU32(bytes.data() + 4 * i);
        // A slot whose key is not valid stays null instead of being left out, so the later sets
        // keep their positions.
        if (ValidKey(key))
            Requests::Enqueue(key, &list->sets[i], Animation::LoadAnimationSet);
    }
    return list;
}

bool RemoveAnimationSetList(AnimationSetList* list) {
    return EraseRecord(TypedRecords().animationSetLists, list);
}

const std::vector<vur::ziz::GameObject*>& ObjectGroup::Objects() const {
    // Static because the function returns a reference, which must outlive the call when there is
    // no list.
    static const std::vector<vur::ziz::GameObject*> none;
    return list ? list->objects : none;
}

// The group is checked against the owning list before any of its fields are read. Its use of the
// object list is released while the group still exists, and the group is erased last because that
// frees it.
void DestroyLoadedRecord(GameResourceLoader* loader, ObjectGroup* group) {
    const RecordList<ObjectGroup>& groups = TypedRecords().objectGroups;
    if (!group ||
        std::none_of(groups.begin(), groups.end(),
                     [group](const std::unique_ptr<ObjectGroup>& owned) { return owned.get() == group; }))
        return;
    // The list goes with its last holder: kind-36 modifiers may still hold it.
    ReleaseObjectListUse(group->list, loader);
    group->list = nullptr;
    if (loader)
        loader->Unregister(group);
    EraseRecord(TypedRecords().objectGroups, group);
}

} // namespace Engine::Resource
