#include "input/Input.h"

namespace Engine::Input {
namespace {

float pointerX = 0.0f;
float pointerY = 0.0f;

} // namespace

// Interim forms until the input state lands: no device is read, no action is ever pressed.
void Initialize() {}

void Shutdown() {}

bool GamepadOpened() {
    return false;
}

void HandleEvent(const Platform::Event&) {}

void BeginPump(std::int64_t) {}

void ResetInputState() {}

void SuppressHeldInputs() {}

void BeginStep(std::int64_t) {}

void EndStep() {}

bool WasActionPressed(int) {
    return false;
}

void UpdateActions(std::int64_t, float, float) {}

void SetPointerPosition(float x, float y) {
    pointerX = x;
    pointerY = y;
}

float PointerX() {
    return pointerX;
}

float PointerY() {
    return pointerY;
}

bool IsCancelPress(const Platform::Event&) {
    return false;
}

} // namespace Engine::Input
