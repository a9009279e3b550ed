// The key of the world being played, as the race code compares it with the race table.
#pragma once

#include <cstdint>

namespace Engine::World {

// The key of the current (last loaded) world; 0 while none is loaded. The world loader sets it.
std::uint32_t CurrentWorldKey();
void SetCurrentWorldKey(std::uint32_t key);

} // namespace Engine::World
