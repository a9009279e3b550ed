// The spans of a game object that a step reads and writes of every object it passes, and hints that ask
// the processor to fetch them ahead of use. The members a step reads lead vur::ziz::GameObject: flag words,
// world transform, the bytes animation reads, parents, follow record, local transform; the registry's live
// flag and token sit right before the object. Loops over many objects (an owner's bones, a world's
// objects) are bound by fetching these from memory rather than by their arithmetic, so they hint an object
// a few places ahead while they work on one: its cache lines arrive while the work goes on. Each hint asks
// for the lines its loop reads and no more, as the fetches themselves are what such a loop waits on.
#pragma once

#include "core/PrefetchLines.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstddef>

namespace Engine::World::Objects {

// How many objects ahead a loop hints: enough for the lines to arrive while a few objects are worked on;
// loops that do little per object (a flag test) look further ahead.
inline constexpr std::size_t StepFieldsAhead = 3;
inline constexpr std::size_t StepFieldsAheadOfTests = 8;

// All hints never fault and change nothing; null is ignored. Lines are asked for with intent to write, as
// the steps write the transforms they read.
//
// What playing keys onto an object reads: its flag words, animation bytes and world transform (with the
// registry's fields, two cache lines; an attached object's parents and local transform lie beyond them).
[[gnu::always_inline]] inline void PrefetchPoseFields(const vur::ziz::GameObject* object) {
    if (object)
        Core::PrefetchLines(object, &object->worldTransform + 1);
}

// What settling a bone on its owner reads besides: its follow record.
[[gnu::always_inline]] inline void PrefetchStepFields(const vur::ziz::GameObject* object) {
    if (object)
        Core::PrefetchLines(object, &object->follow + 1);
}

// An owner's child transform that settling one of its bones writes.
[[gnu::always_inline]] inline void PrefetchChildTransform(const Engine::World::TransformValue* transform) {
    if (transform)
        Core::PrefetchLines(transform, transform + 1);
}

// What the per-object update pass reads: the registry's header and bucket (it tests liveness), the step
// fields, the local transform, modifiers and behaviour values.
[[gnu::always_inline]] inline void PrefetchFrameFields(const vur::ziz::GameObject* object) {
    if (!object)
        return;
    Objects::Detail::State().index.Prefetch(object);
    Core::PrefetchLines(reinterpret_cast<const char*>(object) - Allocation::ObjectOffset,
                        &object->behaviour + 1);
}

// The registry's header and bucket that LivePointer and TokenOf probe, and the step fields.
[[gnu::always_inline]] inline void PrefetchStepFieldsAndEntry(const vur::ziz::GameObject* object) {
    if (!object)
        return;
    Objects::Detail::State().index.Prefetch(object);
    Core::PrefetchLines(reinterpret_cast<const char*>(object) - Allocation::ObjectOffset,
                        &object->follow + 1);
}

} // namespace Engine::World::Objects
