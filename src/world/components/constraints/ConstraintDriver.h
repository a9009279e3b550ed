// The two drivers that step hanging chains (modifier kind 20, world/components/hangingchain/): the world
// update's pass over the objects that carry alternate-pass modifiers, and the per-object driver of object
// activation and animation settling. The activation group remembers which controllers stepped, so each
// steps at most once per group whichever drivers reach it.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {
struct ActivationGroup;
}

namespace Engine::World::Components {

struct Modifier;

struct ConstraintDriver {
    // Steps the modifier's controller under the group when the object is live, takes part in updates and
    // carries modifiers, the modifier is a kind-20 modifier with flags & mask that is neither held nor
    // suspended, and the controller has not stepped under the group for the object yet.
    static void StepModifier(ActivationGroup& context, vur::ziz::GameObject* object, Modifier* modifier,
                             std::uint32_t mask);
    // Every chain of the world's objects that carry alternate-pass modifiers (mask 0x8000000), while the
    // world stays live.
    static void UpdateWorld(ActivationGroup& context, vur::ziz::WorldContainer& world);
    // The chains of one object (mask 0x9000000); true when the object is live and carries modifiers (a
    // chain may have stepped and moved objects), false when nothing could have run.
    static bool Update(ActivationGroup& context, vur::ziz::GameObject* object);
};

} // namespace Engine::World::Components
