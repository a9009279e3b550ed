// The debug tools as the shell sees them: the debug UI and the free camera.
#pragma once

#include "core/math/Matrix4.h"
#include "core/platform/Events.h"
#include "world/GameObject.h"

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Debug {

// A world's own view while the free camera lends it its matrix for one frame's draw.
struct SavedView {
    // Null while nothing is borrowed.
    vur::ziz::WorldContainer* world = nullptr;
    Math::Matrix4 viewMatrix = Math::Matrix4::Identity();
    vur::ziz::GameObject* cameraObject = nullptr;
    // The frame that borrowed it.
    std::uint64_t borrowKey = 0;
};

struct FreeCameraState {
    bool enabled = false;
    bool holdsMouse = false;
    // The world whose view the free camera drives and last started from; null until one is adopted.
    vur::ziz::WorldContainer* controlledWorld = nullptr;
    // Rows 1 to 3 the negated right, forward and up vectors (w 0), row 4 the position (w 1).
    Math::Matrix4 cameraMatrix = Math::Matrix4::Identity();
    // False after enabling or adopting a world: the next update moves nothing.
    bool timed = false;
    SavedView saved;
    // The camera object the borrowed world points to, carrying the camera matrix, and the world it
    // serves.
    vur::ziz::GameObject proxyCamera;
    vur::ziz::WorldContainer* proxyWorld = nullptr;
};

FreeCameraState& FreeCamera();
bool IsDebugUiInitialized();
// The debug UI's event handler.
void ProcessEvent(const Platform::Event& event);
// The debug UI is taking text input.
bool WantsTextInput();
// Gives a borrowed view back first; the free camera then starts afresh from the next world it drives.
void SetFreeCameraEnabled(bool enabled);
// The free camera's per-frame update while debug-paused.
void UpdateFreeCamera();
// Gives back the view and camera object that the free camera borrowed, if any.
void RestoreCamera();
// Gives the view back when the borrow with this key still holds it (a frame left by an error).
void EndCameraBorrow(std::uint64_t borrowKey);
void TeleportPlayerToCamera();
void ShutdownDebugUi();

} // namespace Engine::Debug
