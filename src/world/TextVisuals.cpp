// Placeholder until the object registry lands: there are no live objects.
#include "world/TextVisuals.h"

namespace Engine::World {
void RebuildTextVisualEntries(std::int32_t, std::int32_t) {}
} // namespace Engine::World
