/*
 * Accepts every modifier pointer, null included, and leaves it unchanged.
 */
#include "world/components/ZoneBlocks.h"

namespace Engine::World::Components {

void ReleaseZoneBlock(Modifier*) {}

} // namespace Engine::World::Components
