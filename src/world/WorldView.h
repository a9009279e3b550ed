// The world view as game code drives it: only view index 0 exists.
#pragma once

#include <cstdint>

namespace Engine::World {

// Returns for index 0; any other index throws std::out_of_range "<label>: world view index <index> is
// unsupported; only index 0 exists".
void CheckWorldViewIndex(std::uint32_t index, const char* label);

} // namespace Engine::World
