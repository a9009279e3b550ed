// The debug free camera: while the game is debug-paused (P) it flies through the rendered world with the
// right mouse button (look), W, A, S, D, Q and E (move), Shift (faster) and Ctrl (slower). It owns no
// camera object: for each drawn frame the paused frame lends its matrix to the rendered world and takes
// the world's own view back afterwards (app/Frame.cpp), so the paused game state never changes. T puts
// the player object where the free camera is.
//
// Main thread only.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

struct FreeCameraState {
    bool enabled = false;
    // Set when the controlled world went away while the free camera may hold the mouse in relative mode:
    // the next paused frame switches relative mode off.
    bool holdsMouse = false;
    // While the free camera has taken over a world's view for a frame's draw: that world, its own view
    // matrix and the camera object the free camera saved, and the frame that borrowed them (key 0 and
    // null world while nothing is borrowed).
    vur::ziz::WorldContainer* takenWorld = nullptr;
    Math::Matrix4 savedViewMatrix = Math::Matrix4::Identity();
    vur::ziz::GameObject* savedCamera = nullptr;
    std::uint64_t borrowKey = 0;
    // The controlled world: the world whose view the free camera drives, adopted on the first paused
    // frame that renders it; null until then.
    vur::ziz::WorldContainer* viewWorld = nullptr;
    // The orthonormal basis (world up is +Z) and the camera matrix built from it: rows 1 to 3 the negated
    // right, forward and up vectors (w 0), row 4 the position (w 1).
    Math::Vec3 right{1, 0, 0};
    Math::Vec3 forward{0, 1, 0};
    Math::Vec3 up{0, 0, 1};
    Math::Matrix4 cameraMatrix = Math::Matrix4::Identity();
    // Platform::TicksNs of the previous update; timed is false after enabling or adopting, so that the
    // next update moves nothing.
    std::uint64_t lastUpdateNs = 0;
    bool timed = false;
    // The world that the free camera's own camera record serves while a view is borrowed.
    vur::ziz::WorldContainer* proxyWorld = nullptr;
    // The frame's relative mouse motion in pixels and the mouse buttons (bit b - 1 for button b), as the
    // event pump read them after polling.
    float mouseDx = 0.0f;
    float mouseDy = 0.0f;
    std::uint32_t mouseButtons = 0;
};

FreeCameraState& FreeCamera();
// The free camera's own camera record: the camera object a world points to while its view is
// borrowed, holding the camera matrix as its world transform. Not in the object registry.
vur::ziz::GameObject& ProxyCamera();
// The camera matrix's fourth row.
Math::Vec3 FreeCameraPosition();

// Called by the debug pause (P): a pending relative-mouse release is carried out, a borrowed view given
// back, relative mode set to the opposite of on and the cursor shown exactly when on; the free camera
// then adopts the next world it renders afresh.
void SetFreeCameraEnabled(bool enabled);
// Gives back the view matrix and camera object that the free camera borrowed, if any.
void RestoreCamera();
// Gives the view back when the borrow with this key still holds it (a frame left by an error).
void EndCameraBorrow(std::uint64_t borrowKey);
// Lets go of a world that goes away: a view borrowed from it is restored; when it is the controlled
// world the free camera forgets it, clears timed and asks the next paused frame to release relative
// mouse mode; the proxy camera and the object inspector forget it. Returns 0.
int ForgetWorld(vur::ziz::WorldContainer* world);

// Starts the free camera exactly where the world's camera is: its view matrix becomes the camera matrix,
// the basis is derived and written back, timed is cleared and the world becomes the controlled world.
void AdoptWorldView(vur::ziz::WorldContainer& world);
// Rebuilds right, forward and up from the camera matrix (with fallbacks for degenerate rows).
void DeriveFreeCameraBasis();
// Writes rows 1 to 3 of the camera matrix from the basis (negated, w 0) and sets row 4's w to 1.
void WriteFreeCameraMatrix();
// One step of mouse look and movement from the frame's mouse motion and the keyboard state.
void UpdateFreeCamera();
// The event pump's reading of the frame's relative mouse motion and buttons, kept for the update.
void SetFreeCameraMouse(float dx, float dy, std::uint32_t buttons);
// T: moves the player object to the free camera's position (only while the free camera drives the
// rendered world and the player is live and world-active).
void TeleportPlayerToCamera();

} // namespace Engine::Debug
