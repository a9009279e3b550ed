// Putting a live object back to the state it starts play with (a session restart, a spawned copy being
// activated, a script entering an object into play), the spawn operations built on it, and removal with
// destruction. Every step that can run script or teardown code is followed by a look at the object's
// live flag; a reset whose object went away stops there with false. Main thread.
#pragma once

#include "world/objects/TransformValue.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

// fresh: the object was just spawned or is entered into play by a script (false for the restart, which
// refreshes the object after loading first). True when the object is live at the end; false, with
// nothing changed, for an object that is not live or while the current world is not alive.
bool ResetObjectState(vur::ziz::GameObject* object, bool fresh);

// A copy of a live template in the current world (alive, with a resource loader); null otherwise.
vur::ziz::GameObject* SpawnCopyInCurrentWorld(vur::ziz::GameObject* templateObject);

// Spawns a copy at position (null: the template's), places it at transform when it keeps an initial
// transform (relative to its live parent when attached), resets it fresh and moves it into the
// template's home world. A copy whose reset fails is removed and destroyed; null then and whenever the
// template, the current world or the loader is missing.
vur::ziz::GameObject* SpawnAndActivate(vur::ziz::GameObject* templateObject, const float* position,
                                       const TransformValue& transform);

// Takes a live object out of the current world and its home world, then destroys it.
void RemoveAndDestroyObject(vur::ziz::GameObject* object);

} // namespace Engine::World
