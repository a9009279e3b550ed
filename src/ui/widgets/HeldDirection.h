// One held up or down control of a scrolling list (the up and down arrows, the d-pad's up and down),
// tracked so that the list can repeat the step while it is held.
#pragma once

#include "core/platform/Events.h"

#include <cstdint>

namespace Engine::UI {

struct HeldDirection {
    std::uint32_t device = 0;   // 1 keyboard, 2 gamepad
    std::uint32_t code = 0;     // scancode or gamepad button
    std::uint32_t sourceId = 0; // the gamepad's joystick id; 0 for the keyboard
    std::uint8_t pressed = 0;
    std::uint8_t zero = 0;
    std::uint8_t held = 0;
    std::uint32_t direction = 0; // 0 up, 2 down
    double repeatTimer = 0.0;    // seconds; 0.25 when a hold starts

    static constexpr double FirstRepeatDelay = 0.25;
    static constexpr double RepeatPeriod = 0.25;

    // The repeat clock of one update while held: the timer runs down by the real elapsed time and each
    // time it reaches 0 a period is added; true when a step is due. However long the update took it
    // gives at most one step (a stalled frame must not fire a burst of steps and sounds), and the next
    // step follows within a period.
    bool Tick(double realElapsed);

    // True when the caller must not process the event further:
    // - left or right (arrow key-down, d-pad button-down) ends the hold: false;
    // - events other than up or down presses and releases: false;
    // - an up or down key repeat: true while a hold is active or allowStart is set;
    // - an up or down press starts a hold when allowStart is set (the caller still handles the press):
    //   false;
    // - the release of the held control (same device, code and source): ends the hold, true; any other
    //   release: false.
    bool Feed(const Platform::Event& event, bool allowStart);
};

} // namespace Engine::UI
