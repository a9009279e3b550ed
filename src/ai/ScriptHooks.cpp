/*
 * Supplies the vibration hook as an empty function, so calling it changes nothing.
 */
#include "ai/ScriptHooks.h"

namespace Engine::AI::Hooks {

void SyncVibrationFlag(Instance*) {}

} // namespace Engine::AI::Hooks
