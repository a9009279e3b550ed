// The input service the shell calls: start-up and teardown, the event pump's input work, the step
// scopes and the resets. Action queries are in input/ActionQueries.h, bindings in input/Bindings.h.
#pragma once

#include "input/StepReplay.h"

#include <cstdint>

namespace Engine::Platform {
struct Event;
}

namespace Engine::Input {

// Start-up, after SDL and the main window exist: empty action state, cleared devices and latches,
// focus set, the first listed gamepad opened, the pointer at the mouse, relative mouse mode on for the
// main window, then the physical state sampled.
void Initialize();
// Teardown: stops rumble, closes the gamepad and resets the action state.
void Shutdown();

// Folds one platform event into the device state and, when it changed something, evaluates the
// actions, stamped with the event's time. The pump calls it for every event before any other handler.
void HandleEvent(const Platform::Event& event);
// An event timestamp (platform ticks in ns) on the Clock::NowMicros time line; 0 gives the last pump
// time.
std::int64_t EventTime(std::uint64_t timestampNs);

// The event pump's input work around its event loop. BeginEventPump at the start: clears the
// activity flag, initialises the action state on the first pump or when the clock went backwards,
// stores the pump time and clears the live edges. FinishEventPump after the last event: moves the
// pointer by the relative mouse motion, evaluates once more, and resets the input state when the
// application is inactive or the pump runs inside a load.
void BeginEventPump();
void FinishEventPump(bool insideLoad);

// Escape (not a repeat) or the open gamepad's East button pressed, unless latched.
bool IsCancelPress(const Platform::Event& event);
// Escape or the gamepad's East button down and not latched.
bool IsCancelHeld();
// Some input arrived during this pump, or any key or button is down, or a stick or trigger is active.
bool IsAnyInputActive();

} // namespace Engine::Input
