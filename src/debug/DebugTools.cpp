#include "debug/DebugTools.h"

namespace Engine::Debug {

FreeCameraState& FreeCamera() {
    static FreeCameraState state;
    return state;
}

// Idle forms until the debug tools are built: no debug UI; the free camera only keeps its references.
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

void RestoreCamera() {
    FreeCamera().savedCamera = nullptr;
    FreeCamera().takenWorld = nullptr;
}

int ForgetWorld(vur::ziz::WorldContainer* world) {
    FreeCameraState& camera = FreeCamera();
    if (!world)
        return 0;
    if (camera.takenWorld == world)
        RestoreCamera();
    if (camera.viewWorld == world) {
        camera.viewWorld = nullptr;
        camera.bound = false;
        camera.rebindRequested = true;
    }
    if (camera.inspectedWorld == world)
        camera.inspectedWorld = nullptr;
    return 0;
}

void TeleportPlayerToCamera() {}

void ShutdownDebugUi() {}

} // namespace Engine::Debug
