// What the per-world object effects pass asks of the object components that follow an object's pose:
// bone-following trails (kind 9, world/components/trails/Trail.h) and chain deformations (kind 29). Chain
// deformations are not built: no object has one, and stepping them does nothing.
#pragma once

#include "world/GameObject.h"
#include "world/WorldContainer.h"
#include "world/components/trails/Trail.h"

#include <cstdint>

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t FixedRateEffectKind = 11;
inline constexpr std::uint32_t ValueAnimatorKind = 37;

} // namespace Engine::World::Components

namespace Engine::World::ChainDeformation {

// The object's active chain deformation, or null.
const void* FindActive(const vur::ziz::GameObject* object);
void Step(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world, double stepSeconds);

} // namespace Engine::World::ChainDeformation
