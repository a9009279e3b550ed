// The debug tools as the shell sees them: the debug UI and the free camera.
#pragma once

#include "core/platform/Events.h"

namespace Engine::Debug {

struct FreeCameraState {
    bool enabled = false;
    bool holdsMouse = false;
};

FreeCameraState& FreeCamera();
bool IsDebugUiInitialized();
// The debug UI's event handler.
void ProcessEvent(const Platform::Event& event);
// The debug UI is taking text input.
bool WantsTextInput();
void SetFreeCameraEnabled(bool enabled);
// The free camera's per-frame update while debug-paused.
void UpdateFreeCamera();
// Gives back the camera record that the free camera borrowed.
void RestoreCamera();
void TeleportPlayerToCamera();
void ShutdownDebugUi();

} // namespace Engine::Debug
