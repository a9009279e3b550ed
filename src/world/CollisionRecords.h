// The collision records of objects that the loader builds once and spawned copies share: the collision
// shape instance (its shape set shared) and the triangle-set list (its triangle sets shared). Each holder
// counts one use of the shared parts; the last release frees them and unregisters them from the game
// resource loader, so that a later request for their key loads them anew. Main thread, or the world
// loader thread while the main thread waits.
#pragma once

#include "collision/ShapeInstance.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

// The record behind a triangle set's loaded geometry.
struct TriangleSource {
    std::uint32_t useCount = 0;
};

struct TriangleSet {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint16_t useCount = 0;
    TriangleSource* source = nullptr;
};

struct TriangleSetList {
    std::uint8_t count = 0; // the sets in use; the vector may hold more
    std::uint32_t value = 255;
    std::uint16_t value16 = 0;
    std::vector<TriangleSet*> sets;
};

namespace TriangleSetLists {
std::vector<std::unique_ptr<TriangleSetList>>& All();
}
namespace TriangleSets {
std::vector<std::unique_ptr<TriangleSet>>& All();
}
namespace TriangleSources {
std::vector<std::unique_ptr<TriangleSource>>& All();
}

// The object's shape instance as a copy of the template's (which must have one).
void CopyShapeInstance(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject);
void ReleaseShapeInstance(vur::ziz::GameObject* object);
// A new empty list in the object (a previous pointer is overwritten, not released).
void NewTriangleSetList(vur::ziz::GameObject* object);
// The object's list as a copy of the template's (which must have one).
void CopyTriangleSetList(vur::ziz::GameObject* object, const vur::ziz::GameObject* templateObject);
void ReleaseTriangleSetList(vur::ziz::GameObject* object);
// Erases a triangle-set list from its global list, shifting later entries down, and frees it; false
// when the list does not hold it.
bool RemoveFromGlobalObjectList(TriangleSetList* list);

} // namespace Engine::World
