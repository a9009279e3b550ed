// The collision records of objects that the loader builds once and spawned copies share: the shape set
// (its loaded resource shared) and the collision set (its collision parts shared). Each holder
// counts one use of the shared parts; the last release frees them and unregisters them from the game
// resource loader, so that a later request for their key loads them anew. Main thread, or the world
// loader thread while the main thread waits.
#pragma once

#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

// The record behind a collision part's loaded geometry.
struct TriangleSource {
    std::uint32_t useCount = 0;
};

// The owning lists of collision sets and of collision parts.
namespace TriangleSetLists {
std::vector<std::unique_ptr<Collision::CollisionSet>>& All();
}
namespace TriangleSets {
std::vector<std::unique_ptr<Collision::CollisionPart>>& All();
}
namespace TriangleSources {
std::vector<std::unique_ptr<TriangleSource>>& All();
}

// The object's shape set made from the volume record it was loaded with (section mask 0x600): the record's
// volume table becomes the set's own loaded part (the slot table from the table's id bytes, the default
// entries from its blocks) and, when the record carries its own counts, its index table, alternative
// entries and masks come along. Nothing happens when the object already has a shape set or has no volume
// record with a table.
void ShapeInstanceFromVolumes(vur::ziz::GameObject* object);
// The object's shape set as a copy of the template's (which must have one).
void CopyShapeInstance(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject);
void ReleaseShapeInstance(vur::ziz::GameObject* object);
// Destroys every shape set and shared shape-set record left (the world unload's end of them), each taken
// out of the loader's cache first.
void ClearShapeSetRecords();
// A new empty collision set in the object (a previous pointer is overwritten, not released).
void NewTriangleSetList(vur::ziz::GameObject* object);
// The object's collision set as a copy of the template's (which must have one).
void CopyTriangleSetList(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject);
// Gives back the object's uses of the list's parts (freeing a part at its last use) and the object's hold
// of the list, which goes with its last holder.
void ReleaseTriangleSetList(vur::ziz::GameObject* object);
// Erases a collision set from its global list, shifting later entries down, and frees it; false when the
// list does not hold it.
bool RemoveFromGlobalObjectList(Collision::CollisionSet* list);

} // namespace Engine::World
