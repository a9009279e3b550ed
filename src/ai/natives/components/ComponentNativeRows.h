// The rows of the natives of the components: tethers (grab, swing in stages, rebind to another object) and
// hanging chains (grab, length, swing and its sounds, swing parameters and reads).
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows TetherRows();
NativeRows ChainRows();

} // namespace Engine::AI::Natives
