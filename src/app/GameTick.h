// One fixed 1/60 s step: the step mode, the scripts' media tick and timed calls, the world step with
// its passes in their fixed order, then the game's sound step and the animated textures.
#pragma once

#include "world/frame/StepParameters.h"

#include <cstdint>

namespace Engine::Core {

int SelectStepMode(bool movieFrame);
// False: the step was interrupted by a reset, reload or resync.
bool GameTick(bool movieFrame);
// The world step: the world's script, then every world of an active session slot in slot order through
// the per-world update and the passes after it.
bool StepWorld(bool worldRuns, bool firstStep);
// The step parameters the per-object pass gets: the step length, game time (the rewind clock while the
// recorder played back when the step began), the playback's rate, the signed step (0 while the
// application is inactive, minus the playback step while the recorder plays back), the unfrozen game
// seconds given and the key of the player's home world.
World::StepParameters MakeStepParameters(double unfrozenSeconds, bool playsBack);

} // namespace Engine::Core
