// The per-game script hooks. Idle until they are built: nothing is overridden.
#pragma once

namespace Engine::AI {
struct Instance;
}

namespace Engine::AI::Hooks {

// Mirrors the vibration setting into the instance's vibration variable after a save is applied.
void SyncVibrationFlag(Instance* instance);

} // namespace Engine::AI::Hooks
