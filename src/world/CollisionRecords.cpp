/*
 * Owns the collision records in global lists and hands objects raw pointers into them. Copying
 * gives an object its own instance or list record while the shape set or triangle sets behind it
 * are shared and gain a use. Releasing gives those uses back, frees shared parts whose count
 * reaches zero, then frees the object's own record and clears its pointer. Copies and releases
 * must therefore balance, or a shared part goes too early or stays for good.
 */
#include "world/CollisionRecords.h"

#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "world/GameObject.h"

#include <algorithm>

namespace Engine::Collision {

std::vector<std::unique_ptr<ShapeInstance>>& ShapeInstances::All() {
    // The vector holds pointers to separately allocated records, so growing or erasing does not
    // move the others and raw pointers to them stay valid.
    static std::vector<std::unique_ptr<ShapeInstance>> list;
    return list;
}

std::vector<std::unique_ptr<ShapeSet>>& ShapeSets::All() {
    static std::vector<std::unique_ptr<ShapeSet>> list;
    return list;
}

} // namespace Engine::Collision

namespace Engine::World {
namespace {

void Unregister(const void* record) {
    // Without a loader instance there is no registration to remove, and releasing still works.
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(record);
}

// Erases a record from its owning list by address, keeping the order; false when the list lacks it.
template <class T> bool EraseOwned(std::vector<std::unique_ptr<T>>& list, const T* record) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& owned) { return owned.get() == record; });
    if (it == list.end())
        return false;
    // Erasing the owner destroys the record, so the caller's pointer is dangling afterwards.
    list.erase(it);
    return true;
}

} // namespace

std::vector<std::unique_ptr<TriangleSetList>>& TriangleSetLists::All() {
    static std::vector<std::unique_ptr<TriangleSetList>> list;
    return list;
}

std::vector<std::unique_ptr<TriangleSet>>& TriangleSets::All() {
    static std::vector<std::unique_ptr<TriangleSet>> list;
    return list;
}

std::vector<std::unique_ptr<TriangleSource>>& TriangleSources::All() {
    static std::vector<std::unique_ptr<TriangleSource>> list;
    return list;
}

void CopyShapeInstance(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject) {
    if (!object || !templateObject || !templateObject->shapeInstance)
        return;
    object->collisionResourceFlag = 1;
    auto made = std::make_unique<Collision::ShapeInstance>();
    made->index = 0;
    Collision::ShapeInstance* instance = Collision::ShapeInstances::All().emplace_back(std::move(made)).get();
    // The object gets its new instance before the template is read, so the two must be different
    // objects. An instance it held before is not released here.
    object->shapeInstance = instance;

    const Collision::ShapeInstance& source = *templateObject->shapeInstance;
    instance->shapeSet = source.shapeSet;
    instance->count = source.count;
    instance->countCopy = source.countCopy;
    instance->thirdByte = source.thirdByte;
    instance->index = source.index;
    instance->value = source.value;
    instance->shapeIndices = source.shapeIndices;
    instance->second = source.second;
    // In other games the new instance keeps its default for this field.
    if (Core::CurrentGame() == 2)
        instance->thirdGameByte = source.thirdGameByte;
    // Counts the new instance as a holder; ReleaseShapeInstance takes this use back.
    if (instance->shapeSet)
        ++instance->shapeSet->useCount;
}

void ReleaseShapeInstance(vur::ziz::GameObject* object) {
    if (!object || !object->shapeInstance)
        return;
    Collision::ShapeInstance* instance = object->shapeInstance;
    if (Collision::ShapeSet* set = instance->shapeSet) {
        // With two holders the first release leaves 1 and the set stays; the second reaches 0 and
        // frees it.
        if (--set->useCount == 0) {
            Unregister(set);
            EraseOwned(Collision::ShapeSets::All(), set);
        }
    }
    // The instance belongs to this object alone, so it goes whatever became of the set.
    Unregister(instance);
    EraseOwned(Collision::ShapeInstances::All(), instance);
    object->shapeInstance = nullptr;
}

void NewTriangleSetList(vur::ziz::GameObject* object) {
    if (!object)
        return;
    object->collisionResourceFlag = 1;
    object->triangleSets = TriangleSetLists::All().emplace_back(std::make_unique<TriangleSetList>()).get();
}

void CopyTriangleSetList(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject) {
    if (!object || !templateObject || !templateObject->triangleSets)
        return;
    // This replaces the object's list pointer before the source is read, so object and template
    // must differ here too.
    NewTriangleSetList(object);
    const TriangleSetList& source = *templateObject->triangleSets;
    TriangleSetList& list = *object->triangleSets;
    list.count = source.count;
    list.value = source.value;
    list.value16 = source.value16;
    // Sized by the count, not by the source vector: with a count of 3, a vector of 5 loses its
    // last two entries and a vector of 2 leaves the third null.
    list.sets.resize(source.count, nullptr);
    for (std::size_t i = 0; i < source.count; ++i) {
        TriangleSet* set = i < source.sets.size() ? source.sets[i] : nullptr;
        list.sets[i] = set;
        // Uses are counted per entry, so a set listed twice gains two, matching the release loop
        // that drops one per entry.
        if (set)
            ++set->useCount;
    }
}

void ReleaseTriangleSetList(vur::ziz::GameObject* object) {
    if (!object || !object->triangleSets)
        return;
    TriangleSetList* list = object->triangleSets;
    Unregister(list);
    // The smaller of the two bounds the loop, as the count and the vector's length may differ.
    const std::size_t count = std::min<std::size_t>(list->count, list->sets.size());
    for (std::size_t i = 0; i < count; ++i) {
        TriangleSet* set = list->sets[i];
        // Null entries and sets that still have holders are left alone; only the last use goes on
        // to free the set.
        if (!set || --set->useCount != 0)
            continue;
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
    // Frees the list itself, so it has to follow the loop that reads its entries.
    RemoveFromGlobalObjectList(list);
    object->triangleSets = nullptr;
}

bool RemoveFromGlobalObjectList(TriangleSetList* list) {
    return EraseOwned(TriangleSetLists::All(), list);
}

} // namespace Engine::World
