// Heat-shimmer visuals carried by objects: a kind-28 render-effect selector whose payload keeps record A
// of sub-kind 2. Both renderers queue such an object's heat source while its modifiers are drawn.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "fx/screen/HeatShimmer.h"

#include <cstdint>
#include <optional>

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::FX::ScreenEffects {

inline constexpr std::uint32_t RenderEffectSelectorKind = 28;
inline constexpr std::uint32_t HeatShimmerSubKind = 2;

// The heat-shimmer visual of a kind-28 modifier, or nothing when it is not one. Record A's words hold
// floats: values[0..2] the offset from the object, values[3] the width, value5 the height, value6 the
// range; its first flag asks for the object's transform to scale the patch.
std::optional<HeatShimmerVisual> HeatShimmerVisualOf(const World::Components::Modifier& modifier);

// Outside the first game, queues the heat source of a heat-shimmer modifier at the object's world
// position with the transform that scales it. True when the modifier is a heat-shimmer visual (its
// drawing ends there), whether or not a source was queued.
bool QueueModifierHeatSource(const World::Components::Modifier& modifier, const Math::Vec3& worldPosition,
                             const Math::Transform::Value& transform, const Math::Transform::Flags& flags);

} // namespace Engine::FX::ScreenEffects
