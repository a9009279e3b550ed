#include "debug/DebugTools.h"

#include "world/WorldContainer.h"

namespace Engine::Debug {

FreeCameraState& FreeCamera() {
    static FreeCameraState state;
    return state;
}

// Idle forms until the debug tools are built: no debug UI; the free camera lends and takes back the
// view but does not move yet.
bool IsDebugUiInitialized() {
    return false;
}

void ProcessEvent(const Platform::Event&) {}

bool WantsTextInput() {
    return false;
}

void SetFreeCameraEnabled(bool enabled) {
    RestoreCamera();
    FreeCameraState& camera = FreeCamera();
    camera.enabled = enabled;
    camera.controlledWorld = nullptr;
    camera.timed = false;
    if (!enabled)
        camera.holdsMouse = false;
}

void UpdateFreeCamera() {}

void RestoreCamera() {
    FreeCameraState& camera = FreeCamera();
    if (camera.saved.world) {
        camera.saved.world->viewMatrix = camera.saved.viewMatrix;
        camera.saved.world->cameraObject = camera.saved.cameraObject;
    }
    camera.saved = SavedView{};
    camera.proxyWorld = nullptr;
}

void EndCameraBorrow(std::uint64_t borrowKey) {
    if (FreeCamera().saved.world && FreeCamera().saved.borrowKey == borrowKey)
        RestoreCamera();
}

void TeleportPlayerToCamera() {}

void ShutdownDebugUi() {}

} // namespace Engine::Debug
