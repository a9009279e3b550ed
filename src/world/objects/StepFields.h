// The span of a game object that a step reads and writes of every object it passes: the registry's header
// right before the object, then the members at the front of vur::ziz::GameObject (flag words, world
// transform, the bytes animation reads, parents, follow record). Loops over many objects (an owner's
// bones, a world's objects) are bound by fetching these from memory rather than by their arithmetic, so
// they hint an object a few places ahead while they work on one: its cache lines arrive while the work
// goes on. Loops that test liveness through the registry hint its bucket too.
#pragma once

#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstddef>

namespace Engine::World::Objects {

// How many objects ahead a loop hints: enough for the lines to arrive while a few objects are worked on;
// loops that do little per object (a flag test) look further ahead.
inline constexpr std::size_t StepFieldsAhead = 3;
inline constexpr std::size_t StepFieldsAheadOfTests = 8;

// A hint only: it never faults and changes nothing; null is ignored. The lines are asked for with intent
// to write, as a step writes the transforms it reads.
inline void PrefetchStepFields(const vur::ziz::GameObject* object) {
    if (!object)
        return;
    const char* start = reinterpret_cast<const char*>(object) - Allocation::ObjectOffset;
    const char* end = reinterpret_cast<const char*>(&object->follow + 1);
    for (const char* at = start; at < end; at += 64)
        __builtin_prefetch(at, 1);
    __builtin_prefetch(end - 1, 1);
}

// The step fields and the registry bucket that LivePointer and TokenOf probe for the object.
inline void PrefetchStepFieldsAndEntry(const vur::ziz::GameObject* object) {
    if (!object)
        return;
    Detail::State().index.Prefetch(object);
    PrefetchStepFields(object);
}

} // namespace Engine::World::Objects
