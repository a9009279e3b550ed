// Gamepad rumble as the settings see it.
#pragma once

namespace Engine::Input {
// Stops any running rumble of the open gamepad.
void StopRumble();
} // namespace Engine::Input
