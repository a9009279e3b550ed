// The debug tools as the shell sees them: the debug UI and the free camera.
#pragma once

#include "core/platform/Events.h"

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

struct FreeCameraState {
    bool enabled = false;
    bool holdsMouse = false;
    // The camera object the free camera saved when it took over a world's view, and that world.
    vur::ziz::GameObject* savedCamera = nullptr;
    vur::ziz::WorldContainer* takenWorld = nullptr;
    // The world the debug tools view, whether the free camera is bound to it and asks to bind again.
    vur::ziz::WorldContainer* viewWorld = nullptr;
    bool bound = false;
    bool rebindRequested = false;
    // The world the inspectors show.
    vur::ziz::WorldContainer* inspectedWorld = nullptr;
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
// Lets go of a world that goes away: its saved camera is restored, a view of it is dropped (asking the
// free camera to bind again) and the inspectors forget it. Returns 0.
int ForgetWorld(vur::ziz::WorldContainer* world);
void TeleportPlayerToCamera();
void ShutdownDebugUi();

} // namespace Engine::Debug
