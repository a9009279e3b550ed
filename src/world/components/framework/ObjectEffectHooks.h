// What the per-world object effects pass asks of the object components that follow an object's pose:
// bone-following trails (kind 9, world/components/trails/Trail.h). The chain deformations (kind 29) live
// in world/components/chaindeform/.
#pragma once

#include "world/components/trails/Trail.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <cstdint>

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t FixedRateEffectKind = 11;
inline constexpr std::uint32_t ValueAnimatorKind = 37;

} // namespace Engine::World::Components
