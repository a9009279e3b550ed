// Gamepad rumble: two motors, each with a strength and a count of fixed steps left.
#pragma once

namespace Engine::Input {

// Sends the motors' strengths to the open gamepad: for 1000 ms while either is not 0, else a stop.
void ApplyRumble();
// Stops a running rumble and zeroes both motors.
void StopRumble();
// Once per fixed step: counts the motors with steps left down (a motor reaching 0 falls silent) and
// sends the result.
void CountRumbleDown();

} // namespace Engine::Input
