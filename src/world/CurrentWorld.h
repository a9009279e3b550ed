// The world being played as other modules see it: its key and its script instance.
#pragma once

#include <cstdint>

namespace Engine::AI {
struct Instance;
}

namespace Engine::World {

// The current world's script instance (null while no world, or its AI resource, is loaded).
AI::Instance* WorldScriptInstance();
void SetWorldScriptInstance(AI::Instance* instance);

// The key of the current (last loaded) world; 0 while none is loaded.
std::uint32_t CurrentWorldKey();
void SetCurrentWorldKey(std::uint32_t key);

} // namespace Engine::World
