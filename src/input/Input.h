// The input state as the shell drives it: device events in, action values per frame and per step.
#pragma once

#include "core/platform/Events.h"

#include <cstdint>

namespace Engine::Input {

// Start-up: empty action state, zeroed devices, first gamepad opened, relative mouse mode on.
void Initialize();
// Teardown: rumble stopped, the gamepad closed, the action state reset.
void Shutdown();
bool GamepadOpened();
// Sees every polled event first.
void HandleEvent(const Platform::Event& event);
// Start of an event pump at now (µs): first use or a clock going back initialises the action state.
void BeginPump(std::int64_t now);
void ResetInputState();
void SuppressHeldInputs();
// Declared with the rumble too.
void StopRumble();
// Opens the input view of one fixed step at its simulated time (µs on the NowMicros line).
void BeginStep(std::int64_t stepTime);
void EndStep();
bool WasActionPressed(int action);
void UpdateActions(std::int64_t now, float motionX, float motionY);
void SetPointerPosition(float x, float y);
float PointerX();
float PointerY();
// A skip press: Escape or the open gamepad's East button, not latched.
bool IsCancelPress(const Platform::Event& event);

// The step's input view for the length of a scope.
class StepScope {
public:
    explicit StepScope(std::int64_t stepTime) { BeginStep(stepTime); }
    ~StepScope() { EndStep(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

} // namespace Engine::Input
