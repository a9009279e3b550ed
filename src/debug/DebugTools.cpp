#include "debug/DebugTools.h"

namespace Engine::Debug {

FreeCameraState& FreeCamera() {
    static FreeCameraState state;
    return state;
}

// Idle forms until the debug tools are built: no debug UI; the free camera is only a flag.
bool IsDebugUiInitialized() {
    return false;
}

void ProcessEvent(const Platform::Event&) {}

bool WantsTextInput() {
    return false;
}

void SetFreeCameraEnabled(bool enabled) {
    FreeCamera().enabled = enabled;
    if (!enabled)
        FreeCamera().holdsMouse = false;
}

void UpdateFreeCamera() {}

void RestoreCamera() {}

void TeleportPlayerToCamera() {}

void ShutdownDebugUi() {}

} // namespace Engine::Debug
