/*
 * Makes, copies and releases the collision records that objects point to. Owning lists hold the
 * records through unique_ptr while objects hold raw pointers, so use counts decide when a shared
 * record leaves its list. A copy gives the object a new set of its own, points it at the
 * template's resource or parts and adds one use to each; the matching release takes those uses
 * back and, at zero, unregisters and erases the shared record.
 */
#include "world/spatial/CollisionRecords.h"

#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::World {
namespace {

void Unregister(const void* record) {
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(record);
}

// Erases a record from its owning list by address, keeping the order; false when the list lacks it.
template <class T> bool EraseOwned(std::vector<std::unique_ptr<T>>& list, const T* record) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& owned) { return owned.get() == record; });
    if (it == list.end())
        return false;
    // Erasing the owner destroys the record, so the caller's pointer dangles from here on.
    list.erase(it);
    return true;
}

} // namespace

// The list owns its sets through unique_ptr, so growing or erasing moves the owners and not the
// sets: a raw pointer kept in an object stays valid until that set itself is erased.
std::vector<std::unique_ptr<Collision::CollisionSet>>& TriangleSetLists::All() {
    static std::vector<std::unique_ptr<Collision::CollisionSet>> list;
    return list;
}

std::vector<std::unique_ptr<Collision::CollisionPart>>& TriangleSets::All() {
    static std::vector<std::unique_ptr<Collision::CollisionPart>> list;
    return list;
}

std::vector<std::unique_ptr<TriangleSource>>& TriangleSources::All() {
    static std::vector<std::unique_ptr<TriangleSource>> list;
    return list;
}

void CopyShapeInstance(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject) {
    if (!object || !templateObject || !templateObject->shapeSet)
        return;
    object->collisionResourceFlag = 1;
    Collision::ShapeSet* set =
        Collision::ShapeSets::All().emplace_back(std::make_unique<Collision::ShapeSet>()).get();
    // A shape set the object already had is overwritten here, not released.
    object->shapeSet = set;

    const Collision::ShapeSet& source = *templateObject->shapeSet;
    set->resource = source.resource;
    set->entryCount = source.entryCount;
    set->entryCountCopy = source.entryCountCopy;
    set->thirdByte = source.thirdByte;
    set->usedSlotMask = source.usedSlotMask;
    set->alternativeMask = source.alternativeMask;
    set->entryIndices = source.entryIndices;
    set->alternatives = source.alternatives;
    // In other games the copy keeps the default of a new set, whatever the template holds.
    if (Core::CurrentGame() == 2)
        set->keepPreviousTransform = source.keepPreviousTransform;
    // The added use and holdsResource go together: ReleaseShapeInstance takes a use back only from
    // a set with this mark.
    if (set->resource) {
        ++set->resource->useCount;
        set->holdsResource = 1;
    }
}

void ReleaseShapeInstance(vur::ziz::GameObject* object) {
    if (!object || !object->shapeSet)
        return;
    Collision::ShapeSet* set = object->shapeSet;
    // A set that never took its use (its object failed its preparation) gives none back and leaves the
    // resource alone, which the world unload frees if nobody else does.
    Collision::ShapeSetResource* resource = set->holdsResource ? set->resource : nullptr;
    // With two uses the first release leaves 1 and the resource stays; the second reaches 0 and
    // frees it. Unregistering comes first because the erase destroys the record.
    if (resource && --resource->useCount == 0) {
        Unregister(resource);
        EraseOwned(Collision::ShapeSetResources::All(), resource);
    }
    Unregister(set);
    EraseOwned(Collision::ShapeSets::All(), set);
    object->shapeSet = nullptr;
}

// Use counts are not consulted and the objects' shapeSet pointers are not cleared, so
// ReleaseShapeInstance must not run afterwards for an object that still points to a set.
void ClearShapeSetRecords() {
    for (const auto& set : Collision::ShapeSets::All())
        Unregister(set.get());
    Collision::ShapeSets::All().clear();
    for (const auto& resource : Collision::ShapeSetResources::All())
        Unregister(resource.get());
    Collision::ShapeSetResources::All().clear();
}

void NewTriangleSetList(vur::ziz::GameObject* object) {
    if (!object)
        return;
    object->collisionResourceFlag = 1;
    object->collisionSet =
        TriangleSetLists::All().emplace_back(std::make_unique<Collision::CollisionSet>()).get();
    object->collisionSet->holders = 1;
}

void CopyTriangleSetList(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject) {
    if (!object || !templateObject || !templateObject->collisionSet)
        return;
    NewTriangleSetList(object);
    const Collision::CollisionSet& source = *templateObject->collisionSet;
    Collision::CollisionSet& list = *object->collisionSet;
    list.partCount = source.partCount;
    list.enableMask = source.enableMask;
    list.value16 = source.value16;
    list.parts.resize(source.partCount, nullptr);
    // A null part keeps its place, so part indices mean the same in the copy as in the template.
    for (std::size_t i = 0; i < source.partCount; ++i) {
        Collision::CollisionPart* part = source.PartAt(i);
        list.parts[i] = part;
        if (part)
            ++part->useCount;
    }
}

void ReleaseTriangleSetList(vur::ziz::GameObject* object) {
    if (!object || !object->collisionSet)
        return;
    Collision::CollisionSet* list = object->collisionSet;
    // Cleared before the early return, so a second release of the same object does nothing.
    object->collisionSet = nullptr;
    // An object that never counted its uses (it was not prepared) gives none back; the list stays for
    // its other holders or the world unload.
    if (list->holders == 0)
        return;
    const std::size_t count = std::min<std::size_t>(list->partCount, list->parts.size());
    // The parts' uses go back on every counted release, even when the list itself has other
    // holders left.
    for (std::size_t i = 0; i < count; ++i) {
        Collision::CollisionPart* set = list->parts[i];
        if (!set || --set->useCount != 0)
            continue;
        // The source has its own count: it goes with the last of the parts that use it, not with
        // the first part freed.
        if (TriangleSource* source = set->source) {
            if (--source->useCount == 0) {
                EraseOwned(TriangleSources::All(), source);
                Unregister(source);
                set->source = nullptr;
            }
        }
        Unregister(set);
        EraseOwned(TriangleSets::All(), set);
    }
    if (--list->holders != 0)
        return;
    Unregister(list);
    RemoveFromGlobalObjectList(list);
}

bool RemoveFromGlobalObjectList(Collision::CollisionSet* list) {
    return EraseOwned(TriangleSetLists::All(), list);
}

} // namespace Engine::World
