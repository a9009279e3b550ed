// What the diagnostics window shows of the player object (the world session's first main object): its
// home world, velocity, main collision sphere and first contact in the current world.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {
struct Shape;
}

namespace Engine::Debug {

// The player object while its token resolves to a live object; null otherwise.
vur::ziz::GameObject* PlayerObject();
// The player's live home world; null when it has none.
const vur::ziz::WorldContainer* PlayerHomeWorld(const vur::ziz::GameObject& player);
// Its motion record's velocity (momentum x inverse mass); zero without a motion record.
Math::Vec3 PlayerVelocity(const vur::ziz::GameObject& player);

// The main collision sphere: the entry that the shape set's first slot names, when that index is below
// the set's shape count and entry count and the entry is a sphere with at least 4 parameters (the
// collision step's own sphere test); active is the first slot's activity bit.
struct MainSphere {
    const Collision::Shape* entry = nullptr;
    bool active = false;
};
MainSphere MainSphereOf(const vur::ziz::GameObject& object);

// The other object of the first contact of the world that pairs the object with another; null when none.
const vur::ziz::GameObject* FirstContactPartner(const vur::ziz::WorldContainer* world,
                                                const vur::ziz::GameObject& object);

} // namespace Engine::Debug
