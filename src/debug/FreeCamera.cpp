/*
 * Turns mouse motion and held keys into a camera matrix, and gives back a world's view after it
 * was borrowed. All functions work on the single state behind FreeCamera(). AdoptWorldView copies
 * a world's view and derives the basis; after that UpdateFreeCamera uses the motion stored by
 * SetFreeCameraMouse to turn the basis, rewrites the matrix rows from it and then moves the
 * position row. RestoreCamera is the one place here that writes into a world, and toggling,
 * forgetting a world and ending a borrow all go through it.
 */
#include "debug/FreeCamera.h"

#include "core/Window.h"
#include "core/WindowFocus.h"
#include "core/platform/Keyboard.h"
#include "core/platform/Mouse.h"
#include "core/platform/Ticks.h"
#include "debug/Inspector.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::Debug {
namespace {

using Math::Vec3;

// Keys of the free camera (SDL scancodes) and its mouse button (the right one, bit 3 - 1).
constexpr int KeyW = 26;
constexpr int KeyA = 4;
constexpr int KeyS = 22;
constexpr int KeyD = 7;
constexpr int KeyQ = 20;
constexpr int KeyE = 8;
constexpr int KeyLeftCtrl = 224;
constexpr int KeyLeftShift = 225;
constexpr int KeyRightCtrl = 228;
constexpr int KeyRightShift = 229;
constexpr std::uint32_t RightButton = 1u << 2;

constexpr float LookRadiansPerPixel = 0.0025f;
// Caps the step after a stall: at the base speed one update moves at most 1.5 units.
constexpr float MaxStepSeconds = 0.1f;
constexpr float BaseSpeed = 15.0f;
constexpr float FastSpeed = 60.0f;
constexpr float SlowFactor = 0.25f;
// |forward.z| must stay below cos(1 degree): the camera never pitches past 89 degrees.
constexpr float PitchLimit = 0.9998477f;
constexpr float MinSquaredLength = 1e-12f;

// v / |v| when the squared length is finite and above 1e-12; false (v untouched) otherwise.
bool NormalizeInPlace(Vec3& v) {
    const float squared = Math::Dot(v, v);
    // A NaN would pass the <= test as false, so finiteness is checked separately.
    if (!std::isfinite(squared) || squared <= MinSquaredLength)
        return false;
    v = v * (1.0f / std::sqrt(squared));
    return true;
}

// v turned by angle radians about the unit axis, through the unit quaternion (axis sin(angle / 2),
// cos(angle / 2)): v + 2w (q x v) + 2 q x (q x v).
Vec3 RotateAbout(const Vec3& v, const Vec3& axis, float angle) {
    const float half = angle * 0.5f;
    const Vec3 q = axis * std::sin(half);
    const float w = std::cos(half);
    // With t = 2 (q x v), the formula above becomes v + w t + q x t, which needs two cross
    // products instead of three.
    const Vec3 t = Math::Cross(q, v) * 2.0f;
    return v + t * w + Math::Cross(q, t);
}

Vec3 Row(const Math::Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

// Adding 0 turns a negative zero into a positive one, so that a view written back from its own basis is
// the view it came from bit for bit.
void SetRow(Math::Matrix4& m, int row, const Vec3& v, float w) {
    m.m[row][0] = v.x + 0.0f;
    m.m[row][1] = v.y + 0.0f;
    m.m[row][2] = v.z + 0.0f;
    m.m[row][3] = w;
}

void ReleaseRelativeMouse() {
    if (SDL_Window* window = Platform::MainWindow())
        Platform::SetRelativeMouseMode(window, false);
}

// Mouse look: yaw about world Z, then pitch about the (yawed) right vector within the pitch limit.
bool Look(FreeCameraState& camera, float dx, float dy) {
    bool turned = false;
    if (dx != 0.0f) {
        const Vec3 z{0, 0, 1};
        // 100 pixels turn the view by 0.25 radians, about 14 degrees. All three vectors turn
        // together, so they stay perpendicular.
        const float angle = -dx * LookRadiansPerPixel;
        camera.right = RotateAbout(camera.right, z, angle);
        camera.forward = RotateAbout(camera.forward, z, angle);
        camera.up = RotateAbout(camera.up, z, angle);
        turned = true;
    }
    if (dy != 0.0f) {
        const float angle = -dy * LookRadiansPerPixel;
        const Vec3 pitched = RotateAbout(camera.forward, camera.right, angle);
        // A step that would cross the limit is dropped whole, not clamped; a yaw from the same
        // frame still counts.
        if (std::fabs(pitched.z) < PitchLimit) {
            camera.forward = pitched;
            camera.up = RotateAbout(camera.up, camera.right, angle);
            turned = true;
        }
    }
    return turned;
}

// Removes the rounding drift that repeated rotations build up. Forward is the reference: right
// loses its part along forward, up is their cross product, and right is rebuilt from the two. The
// cross order matches DeriveFreeCameraBasis; swapping it would flip up. A vector too short to
// normalise keeps its old value.
void Reorthonormalize(FreeCameraState& camera) {
    NormalizeInPlace(camera.forward);
    Vec3 right = camera.right - camera.forward * Math::Dot(camera.right, camera.forward);
    if (NormalizeInPlace(right))
        camera.right = right;
    Vec3 up = Math::Cross(camera.forward, camera.right);
    if (NormalizeInPlace(up))
        camera.up = up;
    Vec3 rightAgain = Math::Cross(camera.up, camera.forward);
    if (NormalizeInPlace(rightAgain))
        camera.right = rightAgain;
}

void Move(FreeCameraState& camera, float dt) {
    const Platform::KeyboardBits keys = Platform::GetKeyboardState();
    const auto held = [&keys](int scancode) { return Platform::KeyHeld(keys, scancode) ? 1.0f : 0.0f; };
    // Opposite keys cancel out. W, S, A and D follow the view, pitch included, while E and Q move
    // along world Z.
    Vec3 direction = camera.forward * (held(KeyW) - held(KeyS)) + camera.right * (held(KeyD) - held(KeyA)) +
                     Vec3{0, 0, held(KeyE) - held(KeyQ)};
    float speed = held(KeyLeftShift) + held(KeyRightShift) > 0.0f ? FastSpeed : BaseSpeed;
    // Ctrl alone gives 3.75 units per second; with Shift it gives 60 x 0.25 = 15, the base speed
    // again.
    if (held(KeyLeftCtrl) + held(KeyRightCtrl) > 0.0f)
        speed *= SlowFactor;
    // Unit length keeps diagonals from being faster: W and D together would otherwise move about
    // 1.41 times as far.
    const bool moving = NormalizeInPlace(direction);
    if (!moving || dt <= 0.0f)
        return;
    const Vec3 position = Row(camera.cameraMatrix, 3) + direction * (speed * dt);
    SetRow(camera.cameraMatrix, 3, position, 1.0f);
}

} // namespace

FreeCameraState& FreeCamera() {
    static FreeCameraState state;
    return state;
}

vur::ziz::GameObject& ProxyCamera() {
    static vur::ziz::GameObject camera;
    return camera;
}

Math::Vec3 FreeCameraPosition() {
    return Row(FreeCamera().cameraMatrix, 3);
}

void SetFreeCameraEnabled(bool enabled) {
    FreeCameraState& camera = FreeCamera();
    if (camera.holdsMouse) {
        camera.holdsMouse = false;
        ReleaseRelativeMouse();
    }
    // Comes before the controlled world is cleared, and runs for switching on as well as off, so
    // no borrow outlives the toggle.
    RestoreCamera();
    if (SDL_Window* window = Platform::MainWindow()) {
        // While the free camera is on the overlay gets a free cursor; the game takes the mouse back after.
        Platform::SetRelativeMouseMode(window, !enabled);
        Platform::SetCursorVisible(enabled);
    }
    camera.enabled = enabled;
    camera.viewWorld = nullptr;
    camera.timed = false;
}

// May be called repeatedly: once takenWorld is null, a further call writes to no world.
void RestoreCamera() {
    FreeCameraState& camera = FreeCamera();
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
    // The key test keeps a late call for one frame from ending another frame's borrow: key 7 does
    // nothing while borrow 8 is held.
    if (FreeCamera().takenWorld && FreeCamera().borrowKey == borrowKey)
        RestoreCamera();
}

int ForgetWorld(vur::ziz::WorldContainer* world) {
    FreeCameraState& camera = FreeCamera();
    // Without this return a null argument would equal a null viewWorld below and request a mouse
    // release.
    if (!world)
        return 0;
    // Writes the saved view into the world, so ForgetWorld must be called while the world still
    // exists.
    if (camera.takenWorld == world)
        RestoreCamera();
    if (camera.viewWorld == world) {
        camera.viewWorld = nullptr;
        camera.timed = false;
        camera.holdsMouse = true;
    }
    if (camera.proxyWorld == world)
        camera.proxyWorld = nullptr;
    ForgetInspectorWorld(world);
    return 0;
}

void AdoptWorldView(vur::ziz::WorldContainer& world) {
    FreeCameraState& camera = FreeCamera();
    camera.cameraMatrix = world.view.viewMatrix;
    DeriveFreeCameraBasis();
    WriteFreeCameraMatrix();
    camera.timed = false;
    camera.viewWorld = &world;
}

void DeriveFreeCameraBasis() {
    FreeCameraState& camera = FreeCamera();
    const Math::Matrix4& m = camera.cameraMatrix;
    Vec3 forward = -Row(m, 1);
    if (!NormalizeInPlace(forward))
        forward = {0, 1, 0};
    Vec3 right = -Row(m, 0);
    // Takes out the part along forward, so a skewed matrix still gives perpendicular vectors.
    right = right - forward * Math::Dot(right, forward);
    if (!NormalizeInPlace(right)) {
        // Fallback when the row is unusable: a vector perpendicular to forward and world up, or
        // the X axis when forward is vertical.
        right = Math::Cross(forward, {0, 0, 1});
        if (!NormalizeInPlace(right))
            right = {1, 0, 0};
    }
    Vec3 up = Math::Cross(forward, right);
    if (!NormalizeInPlace(up))
        up = {0, 0, 1};
    // Flipping both keeps up equal to forward x right while up sides with the matrix's own third
    // row.
    if (Math::Dot(up, -Row(m, 2)) < 0.0f) {
        right = -right;
        up = -up;
    }
    camera.right = right;
    camera.forward = forward;
    camera.up = up;
}

void WriteFreeCameraMatrix() {
    FreeCameraState& camera = FreeCamera();
    SetRow(camera.cameraMatrix, 0, -camera.right, 0.0f);
    SetRow(camera.cameraMatrix, 1, -camera.forward, 0.0f);
    SetRow(camera.cameraMatrix, 2, -camera.up, 0.0f);
    // Only w is set; the position in this row stays as it was.
    camera.cameraMatrix.m[3][3] = 1.0f;
}

void SetFreeCameraMouse(float dx, float dy, std::uint32_t buttons) {
    FreeCameraState& camera = FreeCamera();
    // Replaces the previous reading instead of adding to it.
    camera.mouseDx = dx;
    camera.mouseDy = dy;
    camera.mouseButtons = buttons;
}

void UpdateFreeCamera() {
    FreeCameraState& camera = FreeCamera();
    const std::uint64_t now = Platform::TicksNs();
    float dt = 0.0f;
    // The comparison keeps the unsigned subtraction from wrapping. 16,000,000 ns give 0.016 s,
    // while a 3 s gap is cut to 0.1 s.
    if (camera.timed && now > camera.lastUpdateNs)
        dt = std::min(static_cast<float>(static_cast<double>(now - camera.lastUpdateNs) * 1e-9), MaxStepSeconds);
    // Stored before the early returns, so time spent without focus does not become a jump later.
    camera.lastUpdateNs = now;
    camera.timed = true;

    SDL_Window* window = Platform::MainWindow();
    if (!window)
        return;
    const bool relative = Platform::RelativeMouseMode(window);
    // Without focus the mouse is released and the camera neither turns nor moves.
    if (!Platform::MainWindowHasInputFocus()) {
        if (relative)
            Platform::SetRelativeMouseMode(window, false);
        return;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    if (camera.mouseButtons & RightButton) {
        // The first frame with the button switches relative mode on and does not turn: the motion
        // read before it is the cursor's travel, not a look.
        if (relative) {
            dx = camera.mouseDx;
            dy = camera.mouseDy;
        } else {
            Platform::SetRelativeMouseMode(window, true);
        }
    } else if (relative) {
        Platform::SetRelativeMouseMode(window, false);
    }
    if (Look(camera, dx, dy)) {
        Reorthonormalize(camera);
        WriteFreeCameraMatrix();
    }
    // Runs after the look, so the movement follows this frame's direction.
    Move(camera, dt);
}

} // namespace Engine::Debug
