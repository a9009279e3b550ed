// The animation steps the per-world update runs over a world's objects: the value-key programs of the
// objects with an animation values record, the playback of animated objects and the animated-object pass
// after the constraint controllers. The registers tell the value-key programs whose record runs.
//
// The animation system has no value-key programs, per-object playback or animated-object pass of its own
// yet: the three steps keep their place in the world step and do nothing.
#pragma once

#include "world/TransformValue.h"

#include <memory_resource>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {
struct ActivationGroup;
}

namespace Engine::Animation {

struct ValuesRecord;

// Set by the per-world update around the value-key programs of each object, read by the programs; the
// AI pass clears the current object when it starts.
struct PassRegisters {
    bool running = false;
    vur::ziz::GameObject* currentObject = nullptr;
    ValuesRecord* record = nullptr;
    // The attachment offset transform of an object with flag 0x4000000, else null.
    const World::TransformValue* mirroredPose = nullptr;
};
PassRegisters& Registers();

// Runs an object's value-key programs (the second argument is always null here).
void RunValuePrograms(ValuesRecord* record, const void* none);
// Steps one animated object's playback.
void PlayObject(vur::ziz::GameObject* object);
// The per-world animated-object pass, with the world step's scratch arena and step context.
void RunAnimatedObjectPass(std::pmr::memory_resource& scratch, vur::ziz::WorldContainer& world,
                           World::ActivationGroup& context);

} // namespace Engine::Animation
