// The free camera's basis, mouse look and movement, on SDL's dummy video driver with the keyboard, the
// mouse and the window focus stood in for. A step longer than 0.1 s is cut to 0.1 s, so an update after a
// hitch moves exactly 0.1 s worth: the distances below are speed x 0.1.
#include "debug/FreeCamera.h"

#include "core/AppState.h"
#include "core/Window.h"
#include "core/WindowFocus.h"
#include "core/platform/Keyboard.h"
#include "core/platform/Mouse.h"
#include "core/platform/Ticks.h"
#include "support/SdlSession.h"
#include "world/containers/WorldContainer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

using Engine::Math::Matrix4;
using Engine::Math::Vec3;
namespace Debug = Engine::Debug;
namespace Platform = Engine::Platform;

// These are SDL scancodes, used here as bit indexes into the held-key words: W is bit 26 of word
// 0.
constexpr int KeyW = 26, KeyA = 4, KeyS = 22, KeyD = 7, KeyQ = 20, KeyE = 8;
// The modifiers lie three words further on. Left Shift, 225, is word 225 / 64 = 3, bit 225 % 64 =
// 33.
constexpr int KeyLeftCtrl = 224, KeyLeftShift = 225, KeyRightShift = 229;
// The right button's bit in SDL's button mask, 1 << (3 - 1), not SDL's button number 3.
constexpr std::uint32_t RightButton = 4;

// The input state is global because the platform layer takes plain function pointers, which can't
// carry a fixture with them. It outlives a test, so SetUp resets each of these values.
Platform::KeyboardBits heldKeys{};
// Nanoseconds. It moves only when a test adds to it, so the length of a step doesn't depend on how
// fast the test runs.
std::uint64_t nowNs = 0;
float motionX = 0.0f;
float motionY = 0.0f;
std::uint32_t buttons = 0;

Platform::KeyboardBits HeldKeys() {
    return heldKeys;
}

std::uint64_t Now() {
    return nowNs;
}

// The tests leave this source at no motion and no button. The mouse look is driven through
// SetFreeCameraMouse instead, see Look.
std::uint32_t Motion(float& x, float& y) {
    x = motionX;
    y = motionY;
    return buttons;
}

// Replaces the whole key state instead of adding to it, so Hold({}) releases everything.
void Hold(std::initializer_list<int> keys) {
    heldKeys = {};
    // The one being shifted must be 64 bits wide, since the bit index can reach 63; an int would
    // overflow for Left Shift's bit 33.
    for (int key : keys)
        heldKeys[static_cast<std::size_t>(key / 64)] |= std::uint64_t{1} << (key % 64);
}

// A world camera at (10, 20, 30) looking along +y with z up, as the worlds store it: rows the negated
// right, forward and up vectors of the free camera's basis (right (1, 0, 0), forward (0, 1, 0)).
Matrix4 LookingAlongY() {
    // Starting from identity leaves the fourth column at (0, 0, 0, 1), which the lines below don't
    // touch.
    Matrix4 m = Matrix4::Identity();
    m.m[0][0] = -1.0f;
    m.m[1][1] = -1.0f;
    // Positive although it is a negated vector: the basis has up = forward x right = (0, 1, 0) x
    // (1, 0, 0) = (0, 0, -1), so its negation points to +z.
    m.m[2][2] = 1.0f;
    m.m[3][0] = 10.0f;
    m.m[3][1] = 20.0f;
    m.m[3][2] = 30.0f;
    return m;
}

// A tolerance of 0 asks for exact equality. The tests use that where the camera must not have
// moved or turned at all.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Puts test sources and a real window under process-wide state, and takes them away again in
// TearDown. Whatever a test changes beyond that, such as the cursor's visibility, it has to
// restore itself.
class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once, and googletest still runs TearDown afterwards. The
        // window can therefore still be null there.
        ASSERT_TRUE(sdl.Ok()) << sdl.Error();
        window = SDL_CreateWindow("free camera", 0, 0, 320, 240, 0);
        ASSERT_NE(window, nullptr);
        savedWindow = Engine::Core::App().mainWindow;
        Engine::Core::App().mainWindow = window;
        // The address is handed over, not the value, so a test loses the focus by just setting the
        // member to false.
        Platform::SetMainWindowFocusForTesting(&focus);
        Platform::SetKeyboardSourceForTesting(&HeldKeys);
        Platform::SetRelativeMouseSourceForTesting(&Motion);
        Platform::SetTicksSourceForTesting(&Now);
        nowNs = 5'000'000'000ull;
        heldKeys = {};
        motionX = motionY = 0.0f;
        buttons = 0;
        // The free camera is one global state, so without this a test would start with the basis,
        // world and mouse flags of the one before.
        Debug::FreeCamera() = {};
        world.view.viewMatrix = LookingAlongY();
    }
    void TearDown() override {
        Debug::FreeCamera() = {};
        Platform::SetRelativeMouseSourceForTesting(nullptr);
        Platform::SetTicksSourceForTesting(nullptr);
        Platform::SetKeyboardSourceForTesting(nullptr);
        Platform::SetMainWindowFocusForTesting(nullptr);
        // The main window pointer is put back before the window is destroyed, so the application
        // state doesn't keep a dangling pointer. The check covers a SetUp that stopped before the
        // window existed.
        if (window) {
            Platform::SetRelativeMouseMode(window, false);
            Engine::Core::App().mainWindow = savedWindow;
            SDL_DestroyWindow(window);
        }
    }

    // Enabled and adopted, with its first (untimed) update taken.
    void Start() {
        // The order matters: adopting gives the camera its position and marks it untimed, and the
        // update then takes the current time as its starting point. Only an update after this one
        // can move the camera.
        Debug::SetFreeCameraEnabled(true);
        Debug::AdoptWorldView(world);
        Debug::UpdateFreeCamera();
    }
    // An update after a hitch: 0.1 s worth.
    void UpdateAfterHitch() {
        // Half a second, five times the longest step accepted, so keys act for exactly 0.1 s.
        nowNs += 500'000'000ull;
        Debug::UpdateFreeCamera();
    }
    // The next update with the frame's mouse.
    void Look(float dx, float dy) {
        // The clock stands still here, so a look turns the camera without any key moving it. The
        // right button counts as held.
        Debug::SetFreeCameraMouse(dx, dy, RightButton);
        Debug::UpdateFreeCamera();
    }
    bool Relative() const { return Platform::RelativeMouseMode(window); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    Karnwick::Testing::SdlSession sdl;
    SDL_Window* window = nullptr;
    SDL_Window* savedWindow = nullptr;
    bool focus = true;
    vur::ziz::WorldContainer world;
};

TEST_F(FreeCameraTest, TheFirstUpdateMovesNothingAndAHitchMovesATenthOfASecondWorth) {
    // W is down from the start, so a first update that wrongly counted time would show up as
    // movement along +y.
    Hold({KeyW});
    Debug::SetFreeCameraEnabled(true);
    Debug::AdoptWorldView(world);
    nowNs += 500'000'000ull;
    Debug::UpdateFreeCamera();
    ExpectNear(Debug::FreeCameraPosition(), {10, 20, 30}, 0.0f, "adopting: untimed");
    nowNs += 50'000'000ull;
    Debug::UpdateFreeCamera();
    ExpectNear(Debug::FreeCameraPosition(), {10, 20.75f, 30}, 1e-5f, "50 ms: 15 x 0.05");
    UpdateAfterHitch();
    ExpectNear(Debug::FreeCameraPosition(), {10, 22.25f, 30}, 1e-5f, "0.5 s hitch: 15 x 0.1 more");
    // Adopting a second time takes the position from the world's matrix again, which the updates
    // in between have left as it was. The 2.25 units flown so far are dropped.
    Debug::AdoptWorldView(world);
    nowNs += 500'000'000ull;
    Debug::UpdateFreeCamera();
    ExpectNear(Debug::FreeCameraPosition(), {10, 20, 30}, 0.0f, "adopting again: untimed");
}

TEST_F(FreeCameraTest, SpeedsAndDirectionsOfTheKeys) {
    // Two keys at right angles give a direction of length sqrt 2, which must be normalised: 1.5 /
    // 1.414 = 1.06 on each axis, a total of 1.5.
    const float diagonal = 1.5f / std::numbers::sqrt2_v<float>;
    struct Case {
        const char* name;
        std::vector<int> keys;
        Vec3 moved;
    };
    // Each distance is speed x 0.1. Shift multiplies the base speed 15 by 4 and Ctrl divides it by
    // 4, so holding both gives 15 again.
    const Case cases[] = {
        {"W: 15 along forward", {KeyW}, {0, 1.5f, 0}},
        {"S: backwards", {KeyS}, {0, -1.5f, 0}},
        {"D and A: along right", {KeyD}, {1.5f, 0, 0}},
        {"A", {KeyA}, {-1.5f, 0, 0}},
        {"E and Q: along world z", {KeyE}, {0, 0, 1.5f}},
        {"Q", {KeyQ}, {0, 0, -1.5f}},
        {"Shift: 60", {KeyW, KeyLeftShift}, {0, 6.0f, 0}},
        {"Ctrl: 3.75", {KeyW, KeyLeftCtrl}, {0, 0.375f, 0}},
        {"Shift and Ctrl: 15", {KeyW, KeyRightShift, KeyLeftCtrl}, {0, 1.5f, 0}},
        {"W and S cancel", {KeyW, KeyS}, {0, 0, 0}},
        {"W and D: diagonal as fast as W", {KeyW, KeyD}, {diagonal, diagonal, 0}},
        {"nothing held", {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the camera is reset and started with no key held before
        // each of them. Otherwise the distances would add up.
        Debug::FreeCamera() = {};
        Hold({});
        Start();
        // Hold takes an initializer list, which can't be made from the case's vector, so the same
        // bit setting is repeated here.
        heldKeys = {};
        for (int key : c.keys)
            heldKeys[static_cast<std::size_t>(key / 64)] |= std::uint64_t{1} << (key % 64);
        UpdateAfterHitch();
        ExpectNear(Debug::FreeCameraPosition() - Vec3{10, 20, 30}, c.moved, 1e-5f, c.name);
    }
}

TEST_F(FreeCameraTest, TheRightButtonSwitchesRelativeModeOnWithoutTurningAndReleaseOrFocusLossSwitchesItOff) {
    Start();
    EXPECT_FALSE(Relative()) << "the free camera gives the overlay a free cursor";
    Look(300, 0);
    EXPECT_TRUE(Relative());
    ExpectNear(Debug::FreeCamera().forward, {0, 1, 0}, 0.0f, "the first frame with the button does not turn");
    // 100 pixels at 0.0025 radians each turn the view by 0.25 radians, which leaves forward.y at
    // about cos 0.25 = 0.97.
    Look(100, 0);
    EXPECT_LT(Debug::FreeCamera().forward.y, 1.0f) << "then the motion turns it";
    Debug::SetFreeCameraMouse(0, 0, 0);
    Debug::UpdateFreeCamera();
    EXPECT_FALSE(Relative()) << "released";

    // Relative mode has to be on again first, or the focus check below would pass without testing
    // anything.
    Look(0, 0);
    ASSERT_TRUE(Relative());
    // The button stays held in the next update, so the lost focus is the one thing that can end
    // relative mode.
    focus = false;
    Look(100, 0);
    EXPECT_FALSE(Relative()) << "focus lost";
}

TEST_F(FreeCameraTest, PitchStopsShortOf89DegreesAndYawHasNoLimit) {
    Start();
    Look(0, 0); // relative mode on
    // The look turns 0.0025 radians per pixel, so one radian is 400 pixels and 45 degrees are
    // about 314.
    const float pixelsPerRadian = 1.0f / 0.0025f;
    const float degree = std::numbers::pi_v<float> / 180.0f;
    // Negative y motion is the mouse moving up, and it raises the view.
    Look(0, -45.0f * degree * pixelsPerRadian);
    ExpectNear(Debug::FreeCamera().forward, {0, std::cos(45 * degree), std::sin(45 * degree)}, 1e-4f, "45 up");
    // 45 + 44.5 = 89.5 degrees lies past the limit. The whole step is dropped rather than cut to
    // 89, so the pitch is still 45.
    Look(0, -44.5f * degree * pixelsPerRadian);
    ExpectNear(Debug::FreeCamera().forward, {0, std::cos(45 * degree), std::sin(45 * degree)}, 1e-4f,
               "to 89.5 degrees: refused");
    // Counts from the unchanged 45 degrees: 45 + 43.5 = 88.5, just inside the limit.
    Look(0, -43.5f * degree * pixelsPerRadian);
    EXPECT_NEAR(Debug::FreeCamera().forward.z, std::sin(88.5f * degree), 1e-4f) << "to 88.5 degrees";
    // Back to level, so that the yaw below can be checked against a horizontal forward vector.
    Look(0, 88.5f * degree * pixelsPerRadian);
    // Yaw one and a half turns to the right: looking along -y.
    Look(540.0f * degree * pixelsPerRadian, 0);
    ExpectNear(Debug::FreeCamera().forward, {0, -1, 0}, 1e-3f, "540 degrees of yaw");
    ExpectNear(Debug::FreeCamera().right, {-1, 0, 0}, 1e-3f, "right turned along");
    const Debug::FreeCameraState& camera = Debug::FreeCamera();
    EXPECT_NEAR(Engine::Math::Dot(camera.right, camera.forward), 0.0f, 1e-5f);
    EXPECT_NEAR(camera.cameraMatrix.m[1][1], 1.0f, 1e-3f) << "the matrix row is the negated forward";
}

TEST_F(FreeCameraTest, DegenerateRowsGiveTheFallbackBases) {
    struct Case {
        const char* name;
        Vec3 rows[3];
        Vec3 right, forward, up;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Forward is read as the negated second row and up is forward x right. A row that is zero, not
    // a number or parallel to forward is replaced. In the last case the third row asks for up = +z
    // while the derived up is -z, so right and up are both negated, which keeps up = forward x
    // right.
    const Case cases[] = {
        {"all zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"NaN forward row", {{0, 0, 0}, {nan, 0, 0}, {0, 0, 0}}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"looking straight up, no right row", {{0, 0, 0}, {0, 0, -1}, {0, 0, 0}}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"right along forward", {{0, -1, 0}, {0, -1, 0}, {0, 0, 0}}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"third row against the derived up: right and up flip", {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
         {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Debug::FreeCameraState& camera = Debug::FreeCamera();
        camera.cameraMatrix = Matrix4::Identity();
        // Only the three direction rows are filled in; the position row stays that of the identity
        // matrix.
        for (int r = 0; r < 3; ++r) {
            camera.cameraMatrix.m[r][0] = c.rows[r].x;
            camera.cameraMatrix.m[r][1] = c.rows[r].y;
            camera.cameraMatrix.m[r][2] = c.rows[r].z;
        }
        Debug::DeriveFreeCameraBasis();
        ExpectNear(camera.right, c.right, 1e-6f, c.name);
        ExpectNear(camera.forward, c.forward, 1e-6f, c.name);
        ExpectNear(camera.up, c.up, 1e-6f, c.name);
    }
}

TEST_F(FreeCameraTest, AdoptingAWorldsViewWritesItBackUnchanged) {
    // A camera at (3, -4, 2) looking at (8, 1, 0) with z up, stored as the worlds store it.
    const Vec3 eye{3, -4, 2};
    // The target minus the eye: (8, 1, 0) - (3, -4, 2) = (5, 5, -2).
    const Vec3 forward = Engine::Math::Normalize3(Vec3{5, 5, -2});
    const Vec3 right = Engine::Math::Normalize3(Engine::Math::Cross(forward, {0, 0, 1}));
    // This order of the factors makes up point downwards, here along (-10, -10, -50), so the
    // stored row -up points to the sky.
    const Vec3 up = Engine::Math::Cross(forward, right);
    Matrix4 view = Matrix4::Identity();
    const Vec3 rows[4] = {-right, -forward, -up, eye};
    for (int r = 0; r < 4; ++r) {
        view.m[r][0] = rows[r].x;
        view.m[r][1] = rows[r].y;
        view.m[r][2] = rows[r].z;
    }
    world.view.viewMatrix = view;
    Debug::AdoptWorldView(world);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(Debug::FreeCamera().cameraMatrix.m[r][k], view.m[r][k], 1e-6f) << r << "," << k;
    EXPECT_EQ(Debug::FreeCamera().viewWorld, &world);
    EXPECT_FALSE(Debug::FreeCamera().timed);
}

TEST_F(FreeCameraTest, EnablingAndDisablingSetRelativeModeAndTheCursor) {
    // Sets up a release that is still pending: the camera is marked as holding the mouse while
    // relative mode is on.
    Debug::FreeCamera().holdsMouse = true;
    Platform::SetRelativeMouseMode(window, true);
    Debug::SetFreeCameraEnabled(true);
    EXPECT_FALSE(Relative());
    EXPECT_TRUE(Platform::CursorVisible());
    EXPECT_FALSE(Debug::FreeCamera().holdsMouse) << "the pending release was carried out";
    EXPECT_TRUE(Debug::FreeCamera().enabled);
    Debug::SetFreeCameraEnabled(false);
    EXPECT_TRUE(Relative()) << "the game takes the mouse back";
    EXPECT_FALSE(Platform::CursorVisible());
    EXPECT_FALSE(Debug::FreeCamera().enabled);
    EXPECT_EQ(Debug::FreeCamera().viewWorld, nullptr);
    // TearDown switches relative mode off but doesn't touch the cursor, which disabling has just
    // hidden.
    Platform::SetCursorVisible(true);
}

TEST_F(FreeCameraTest, ForgettingTheControlledWorldLeavesNoBorrowAndAsksForTheMouseBack) {
    Start();
    Debug::FreeCameraState& camera = Debug::FreeCamera();
    // The borrow is entered by hand: the camera has replaced the world's view and keeps the
    // original in savedViewMatrix.
    camera.takenWorld = &world;
    camera.savedViewMatrix = LookingAlongY();
    camera.proxyWorld = &world;
    // Identity has 0 where the saved matrix has 20, so the check on m[3][1] below fails unless the
    // saved view was written back.
    world.view.viewMatrix = Matrix4::Identity();
    Debug::ForgetWorld(&world);
    EXPECT_EQ(camera.takenWorld, nullptr);
    EXPECT_EQ(camera.proxyWorld, nullptr);
    EXPECT_EQ(world.view.viewMatrix.m[3][1], 20.0f) << "the world's own view is back";
    EXPECT_EQ(camera.viewWorld, nullptr);
    EXPECT_FALSE(camera.timed);
    EXPECT_TRUE(camera.holdsMouse);
}

} // namespace
