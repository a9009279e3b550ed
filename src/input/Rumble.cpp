/*
 * Keeps a strength and a step count for each of two motors and sends both strengths to the open
 * gamepad together. Without a gamepad the strengths are still stored and counted down.
 */
#include "input/Rumble.h"

#include "input/DeviceState.h"

#include "core/platform/Gamepad.h"

namespace Engine::Input {

ScriptRumble& ScriptRumbleState() {
    static ScriptRumble state;
    return state;
}

void SetRumbleWord(int motor, std::uint16_t word) {
    // Any motor number other than 0 selects the second slot.
    RumbleMotor& m = GlobalDeviceState().rumble[motor == 0 ? 0 : 1];
    m.strength = word;
    m.stepsLeft = 0;
    ApplyRumble();
}

void ApplyRumble() {
    DeviceState& state = GlobalDeviceState();
    if (state.gamepad == nullptr)
        return;
    const std::uint16_t high = state.rumble[0].strength;
    const std::uint16_t low = state.rumble[1].strength;
    // One send lasts 1000 ms, so a longer rumble relies on CountRumbleDown calling this again in
    // time.
    Platform::RumbleGamepad(state.gamepad, low, high, (low != 0 || high != 0) ? 1000u : 0u);
}

void StopRumble() {
    DeviceState& state = GlobalDeviceState();
    const bool running = state.rumble[0].strength != 0 || state.rumble[1].strength != 0;
    if (running && state.gamepad != nullptr)
        Platform::RumbleGamepad(state.gamepad, 0, 0, 0);
    state.rumble[0] = RumbleMotor{};
    state.rumble[1] = RumbleMotor{};
}

void CountRumbleDown() {
    DeviceState& state = GlobalDeviceState();
    if (state.rumble[0].strength == 0 && state.rumble[1].strength == 0)
        return;
    for (RumbleMotor& motor : state.rumble) {
        // A motor set with 0 steps keeps its strength until changed or stopped.
        if (motor.stepsLeft == 0)
            continue;
        // With stepsLeft at 2, the second call clears the strength and the ApplyRumble below sends
        // the change.
        if (--motor.stepsLeft == 0)
            motor.strength = 0;
    }
    ApplyRumble();
}

} // namespace Engine::Input
