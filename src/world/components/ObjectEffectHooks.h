// What the per-world object effects pass asks of the object components that follow an object's pose:
// bone-following trails (kind 9), not built yet: no object has one, and stepping them does nothing. The
// chain deformations (kind 29) live in world/components/chaindeform/.
#pragma once

#include "world/GameObject.h"
#include "world/WorldContainer.h"

#include <cstdint>

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t FixedRateEffectKind = 11;
inline constexpr std::uint32_t ValueAnimatorKind = 37;

bool HasTrail(const vur::ziz::GameObject* object);
void UpdateTrails(vur::ziz::GameObject* object, double stepSeconds, double gameTime, bool bone);

} // namespace Engine::World::Components
