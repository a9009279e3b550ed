// Placeholder until the input state lands: no gamepad is open, so nothing rumbles.
#include "input/Rumble.h"

namespace Engine::Input {
void StopRumble() {}
} // namespace Engine::Input
