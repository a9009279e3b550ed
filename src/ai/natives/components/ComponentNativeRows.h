// The rows of the natives of the components: tethers (grab, swing in stages, rebind to another object).
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows TetherRows();

} // namespace Engine::AI::Natives
