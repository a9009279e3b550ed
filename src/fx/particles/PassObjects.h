// How the effects pass reads objects and modifiers: the object bytes it tests and the modifier kinds it
// gathers.
//   taking part   not removed from the game (state bit 22 clear)
//   inactive      excluded (state bit 26): only a forced gathering (group child, node object) reaches it
//   modifiers     flag 0x2000 with a modifier list that is not empty
//   group         flag 0x2 with parts in its part list
#pragma once

#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <cstdint>

namespace Engine::FX {

inline constexpr std::uint32_t BindingKind = 30;         // a particle system bound to a source mesh
inline constexpr std::uint32_t PeriodicTriggerKind = 44; // fires a particle system once per period
inline constexpr std::uint32_t RenderEffectKind = 28;    // bursts, palette fades, dissolves

inline bool PassTakesPart(const vur::ziz::GameObject& o) {
    return !o.state.removed;
}
inline bool PassInactive(const vur::ziz::GameObject& o) {
    return o.state.excluded != 0;
}
inline bool CarriesModifiers(const vur::ziz::GameObject& o) {
    return (o.flagWord & vur::ziz::ObjectFlags::Behaviour) && !o.modifiers.empty();
}
inline bool IsGroupWithChildren(const vur::ziz::GameObject& o) {
    return (o.flagWord & vur::ziz::ObjectFlags::Animated) && !o.animation.partList.parts.empty();
}
// The kind-28 record of a modifier, or null.
inline World::Components::FxController* BurstOrFade(const World::Components::Modifier& m) {
    return m.kind == RenderEffectKind ? World::Components::PayloadAs<World::Components::FxController>(m)
                                      : nullptr;
}

} // namespace Engine::FX
