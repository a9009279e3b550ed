// Gamepad rumble: two motors, each with a strength and a count of fixed steps left, and the scripts'
// share of it: their switch and the strengths they last asked for.
#pragma once

#include <cstdint>

namespace Engine::Input {

struct ScriptRumble {
    bool enabled = true;            // scripts start the rumble only while this is set
    std::int32_t firstStrength = 0; // absolute values
    std::int32_t secondStrength = 0;
};
ScriptRumble& ScriptRumbleState();

// Sets a motor's word ([0] high-frequency, [1] low-frequency), held until changed, and sends both.
void SetRumbleWord(int motor, std::uint16_t word);

// Sends the motors' strengths to the open gamepad: for 1000 ms while either is not 0, else a stop.
void ApplyRumble();
// Stops a running rumble and zeroes both motors.
void StopRumble();
// Once per fixed step: counts the motors with steps left down (a motor reaching 0 falls silent) and
// sends the result.
void CountRumbleDown();

} // namespace Engine::Input
