// The debug tools as the shell sees them: the debug UI and the free camera.
#pragma once

#include "core/math/Matrix4.h"
#include "core/platform/Events.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

struct FreeCameraState {
    bool enabled = false;
    bool holdsMouse = false;
    // While the free camera has taken over a world's view for a frame's draw: that world, its own view
    // matrix and the camera object the free camera saved, and the frame that borrowed them (key 0 and
    // null world while nothing is borrowed).
    vur::ziz::WorldContainer* takenWorld = nullptr;
    Math::Matrix4 savedViewMatrix = Math::Matrix4::Identity();
    vur::ziz::GameObject* savedCamera = nullptr;
    std::uint64_t borrowKey = 0;
    // The world the debug tools view: the world the free camera drives and last started from, whether
    // the free camera is bound to it and asks to bind again.
    vur::ziz::WorldContainer* viewWorld = nullptr;
    bool bound = false;
    bool rebindRequested = false;
    // The world the inspectors show.
    vur::ziz::WorldContainer* inspectedWorld = nullptr;
    // Rows 1 to 3 the negated right, forward and up vectors (w 0), row 4 the position (w 1).
    Math::Matrix4 cameraMatrix = Math::Matrix4::Identity();
    // False after enabling or binding to a world: the next update moves nothing.
    bool timed = false;
    // The world that the free camera's own camera record serves while a view is borrowed.
    vur::ziz::WorldContainer* proxyWorld = nullptr;
};

FreeCameraState& FreeCamera();
// The free camera's own camera record: the camera object a world points to while its view is
// borrowed, holding the camera matrix as its world transform. Not in the object registry.
vur::ziz::GameObject& ProxyCamera();
// The diagnostics window's "1 hit kill" switch, which the script hooks read; off until the diagnostics
// window can turn it on.
bool& OneHitKill();
bool IsDebugUiInitialized();
// The debug UI's event handler.
void ProcessEvent(const Platform::Event& event);
// The debug UI is taking text input.
bool WantsTextInput();
// Gives a borrowed view back first; the free camera then binds afresh to the next world it drives.
void SetFreeCameraEnabled(bool enabled);
// The free camera's per-frame update while debug-paused.
void UpdateFreeCamera();
// Gives back the view matrix and camera object that the free camera borrowed, if any.
void RestoreCamera();
// Gives the view back when the borrow with this key still holds it (a frame left by an error).
void EndCameraBorrow(std::uint64_t borrowKey);
// Lets go of a world that goes away: its saved camera is restored, a view of it is dropped (asking the
// free camera to bind again) and the inspectors forget it. Returns 0.
int ForgetWorld(vur::ziz::WorldContainer* world);
void TeleportPlayerToCamera();
// Makes the debug UI's Dear ImGui context (the renderer start does, before the backend comes up);
// nothing when a context exists.
void CreateDebugUiContext();
// Destroys the context CreateDebugUiContext made.
void ShutdownDebugUi();

} // namespace Engine::Debug
