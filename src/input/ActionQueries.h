// What game code asks of the actions: held, pressed and released, the camera axes and the active
// device. Inside a fixed step the answers come from the step's replay, outside from the live state.
#pragma once

#include "input/Actions.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Input {

// The replay snapshot while a step scope is open, else the current one.
const InputSnapshot& ViewedSnapshot();

// Action ids above 45 throw std::out_of_range("invalid bitset position"). In the first game, action 2
// inside a step answers from its stretched hold.
bool IsActionDown(std::size_t action);     // held
bool WasActionPressed(std::size_t action); // pressed
bool IsActionHeld(std::size_t action);     // released (during the step, or since the pump began)
inline bool IsActionDown(Action action) {
    return IsActionDown(static_cast<std::size_t>(action));
}
inline bool WasActionPressed(Action action) {
    return WasActionPressed(static_cast<std::size_t>(action));
}
inline bool IsActionHeld(Action action) {
    return IsActionHeld(static_cast<std::size_t>(action));
}

// Mouse mode 0 (movement): X right, Y forward, scaled by 0.4 while Walk is held, each clamped to -1..1.
// Mouse mode 1 (look): X left, Y up, from the look actions less the mouse motion (clamped to -5..5 and
// -2..2). The third component is always 0; suppressed gives all zeros.
std::array<float, 3> CameraLookAxes(bool suppressed, int mouseMode);

// The device of the latest input as game code sees it.
std::int32_t ActiveDevice();

} // namespace Engine::Input
