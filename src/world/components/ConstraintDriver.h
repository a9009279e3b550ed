// The constraint controllers of modifier kind 20, stepped once per world step after the collision
// passes with the step's context.
//
// The kind-20 controllers are not built yet: the step keeps its place in the world step and does nothing.
#pragma once

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {
struct ActivationGroup;
}

namespace Engine::World::Components {

struct ConstraintDriver {
    static void UpdateWorld(ActivationGroup& context, vur::ziz::WorldContainer& world);
};

} // namespace Engine::World::Components
