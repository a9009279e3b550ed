/*
 * Keeps the debug tools' shared state and lends a world's view to the free camera. While a world
 * is taken, its own view matrix and camera object are saved in the free camera state, and
 * RestoreCamera writes them back. Switching the camera, ending a borrow and forgetting a world all
 * go through that one function.
 */
#include "debug/DebugTools.h"

#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <imgui.h>

namespace Engine::Debug {

FreeCameraState& FreeCamera() {
    static FreeCameraState state;
    return state;
}

vur::ziz::GameObject& ProxyCamera() {
    static vur::ziz::GameObject camera;
    return camera;
}

namespace {

// The Dear ImGui context the renderer start made for the debug UI.
ImGuiContext* debugUiContext = nullptr;

} // namespace

bool& OneHitKill() {
    static bool on = false;
    return on;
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
    // The view goes back first, while the state still knows which world it was taken from.
    RestoreCamera();
    FreeCameraState& camera = FreeCamera();
    camera.enabled = enabled;
    camera.viewWorld = nullptr;
    camera.bound = false;
    camera.timed = false;
    if (!enabled)
        camera.holdsMouse = false;
}

void UpdateFreeCamera() {}

void RestoreCamera() {
    FreeCameraState& camera = FreeCamera();
    // Only a taken world is written to, so calling this again changes no view.
    if (camera.takenWorld) {
        camera.takenWorld->view.viewMatrix = camera.savedViewMatrix;
        camera.takenWorld->view.cameraObject = camera.savedCamera;
    }
    camera.takenWorld = nullptr;
    camera.savedCamera = nullptr;
    camera.savedViewMatrix = Math::Matrix4::Identity();
    camera.borrowKey = 0;
    camera.proxyWorld = nullptr;
}

void EndCameraBorrow(std::uint64_t borrowKey) {
    // The key must match, so ending an earlier borrow cannot undo a later one.
    if (FreeCamera().takenWorld && FreeCamera().borrowKey == borrowKey)
        RestoreCamera();
}

int ForgetWorld(vur::ziz::WorldContainer* world) {
    FreeCameraState& camera = FreeCamera();
    if (!world)
        return 0;
    // This writes into the world, so ForgetWorld must be called while the world still exists.
    if (camera.takenWorld == world)
        RestoreCamera();
    if (camera.viewWorld == world) {
        camera.viewWorld = nullptr;
        camera.bound = false;
        // The camera has lost the world it looked at, so a new binding is asked for.
        camera.rebindRequested = true;
    }
    if (camera.inspectedWorld == world)
        camera.inspectedWorld = nullptr;
    return 0;
}

void TeleportPlayerToCamera() {}

void CreateDebugUiContext() {
    // A context that is already current is left in use and not recorded, so ShutdownDebugUi
    // destroys only one made here.
    if (!debugUiContext && !ImGui::GetCurrentContext())
        debugUiContext = ImGui::CreateContext();
}

void ShutdownDebugUi() {
    if (!debugUiContext)
        return;
    ImGui::DestroyContext(debugUiContext);
    debugUiContext = nullptr;
}

} // namespace Engine::Debug
