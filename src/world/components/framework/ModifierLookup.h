// Finding an object's modifiers by kind and the kind's own id, and switching them on and off for scripts.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

// Off clears the suspended bit. On: a kind-15 modifier whose first list is playing plays its second list
// at the owner (unless in side mode) and forgets its run-time bits; then the suspended bit is set.
void SetModifierSuspended(Modifier* modifier, bool on);

} // namespace Engine::World::Components

namespace Engine::World {

// The first matching modifier in list order, or null. Mode 1: the id-th modifier of the kind. Other modes:
// the kind's own id rule (kinds 6 to 46; in the first game only kind 23).
Components::Modifier* FindModifierEntry(vur::ziz::GameObject* object, std::uint32_t kind, int mode,
                                        std::int32_t id);
// Switches modifiers of the kind: id -1 every one, walking on to the child that the slot selects in the
// later games; any other id the one FindModifierEntry finds (or the child's first one in the later games).
void ForEachModifierOfKind(vur::ziz::GameObject* object, std::uint32_t kind, std::int32_t id, bool on,
                           std::int32_t childSlot);

} // namespace Engine::World
