// Text visuals of the live game objects.
#pragma once

#include <cstdint>

namespace Engine::World {

// Rebuilds the line entries of every live object whose first graphic object is a text visual, for a
// new window size.
void RebuildTextVisualEntries(std::int32_t width, std::int32_t height);

} // namespace Engine::World
