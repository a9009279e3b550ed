// The input service the shell calls: start-up and teardown, the event pump's share, the fixed steps'
// input view and the resets. It gathers the headers of the pieces: action queries
// (input/ActionQueries.h), step replay (input/StepReplay.h) and rumble (input/Rumble.h); bindings
// are in input/Bindings.h and input/BindingsFile.h.
#pragma once

#include "input/ActionQueries.h"
#include "input/Rumble.h"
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
// A gamepad is open.
bool GamepadOpened();

// Folds one platform event into the device state and, when it changed something, evaluates the
// actions, stamped with the event's time. The pump calls it for every event before any other handler.
void HandleEvent(const Platform::Event& event);
// An event timestamp (platform ticks in ns) on the Clock::NowMicros time line; 0 gives the last pump
// time.
std::int64_t EventTime(std::uint64_t timestampNs);

// The start of an event pump at now (Clock::NowMicros): clears the activity flag; on the first pump,
// or when now is earlier than the last pump, initialises the action state; stores now as the pump
// time and clears the live snapshot's edges and look deltas.
void BeginPump(std::int64_t now);
// Evaluates all actions; the pump calls it once more after its last event, with no motion.
void UpdateActions(std::int64_t time, float motionX, float motionY);

// The software pointer in pixels, clamped to the current video size when set.
void SetPointerPosition(float x, float y);
float PointerX();
float PointerY();

// The pump's share after its last event: keeps the relative mouse motion read from the platform as
// the frame's relative motion (DeviceState::relativeMotion, for the free camera's mouse look) and
// moves the pointer by it times (1 + sensitivity).
void ApplyRelativeMotion(float motionX, float motionY, float sensitivity);

// Escape (not a repeat) or the open gamepad's East button pressed, unless latched.
bool IsCancelPress(const Platform::Event& event);
// Escape or the gamepad's East button down and not latched.
bool IsCancelHeld();
// Some input arrived during this pump, or any key or button is down, or a stick or trigger is active.
bool IsAnyInputActive();

} // namespace Engine::Input
