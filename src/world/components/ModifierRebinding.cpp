#include "world/components/ModifierRebinding.h"

namespace Engine::World::Components {

// Idle forms until the modifier kinds are built: modifiers are records without per-kind behaviour, so
// there is nothing to re-bind, and an object keeps its own modifiers.
void RebindModifier(vur::ziz::GameObject*, Modifier*) {}

void CopyModifiers(vur::ziz::GameObject*, const vur::ziz::GameObject*, float) {}

} // namespace Engine::World::Components
