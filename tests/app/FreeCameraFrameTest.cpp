// The debug-paused frame lends the free camera's view to the rendered world for the draw only.
#include "app/Frame.h"

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/platform/Mouse.h"
#include "app/SpineTestSupport.h"
#include "debug/DebugTools.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "render/Renderer.h"
#include "support/ScopedEnvironment.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/view/WorldView.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

using namespace Engine::Core;
using Engine::Math::Matrix4;

// Identity with the translation in row 3, so At(1, 2, 3) puts 3 in m[3][2]. The tests tell views
// apart by these three numbers alone.
Matrix4 At(float x, float y, float z) {
    Matrix4 matrix = Matrix4::Identity();
    matrix.m[3][0] = x;
    matrix.m[3][1] = y;
    matrix.m[3][2] = z;
    return matrix;
}

// Compares the raw bytes without tolerance, so a view passes only if it comes back bit for bit;
// one that was recomputed with rounding would fail.
bool Same(const Matrix4& a, const Matrix4& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// The rendered world's view as the draw saw it.
struct SeenView {
    // Separates a frame that never reached the draw from a draw without a rendered world, which
    // leaves a null camera as well.
    bool drawn = false;
    Matrix4 view;
    vur::ziz::GameObject* camera = nullptr;
    // Input rather than result: makes the observer throw from inside the draw.
    bool throwOnDraw = false;
};

// Call trace observer. It is called with the name of each traced call and picks out the draw, so
// it reads the world's view in the middle of Frame(), while a borrow is in effect. The context is
// the fixture's SeenView.
void WatchDraw(void* context, const char* name) {
    if (std::strcmp(name, "render frame") != 0)
        return;
    auto* seen = static_cast<SeenView*>(context);
    const vur::ziz::WorldContainer* world = Engine::World::RenderedWorld();
    seen->drawn = true;
    seen->view = world ? world->view.viewMatrix : Matrix4{};
    seen->camera = world ? world->view.cameraObject : nullptr;
    // Thrown after the record is filled, so a test can still check which camera the failed draw
    // had.
    if (seen->throwOnDraw)
        throw std::runtime_error("draw failed");
}

// Puts the globals that a paused frame reads into a known state, with two worlds whose views and
// cameras differ. The worlds and cameras are fixture members and the globals point at them, so
// TearDown has to drop those pointers before the members are destroyed.
class FreeCameraFrameTest : public ::testing::Test {
protected:
    // A member, so the variable is already set when SetUp calls SDL_Init and no display is needed.
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        Karnwick::Testing::ResetShell();
        Engine::World::Session() = Engine::World::SessionState{};
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        Engine::Movies::ClearState();
        Engine::Debug::FreeCamera() = {};
        Engine::Render::SetRendererStateForTesting(true, Engine::Render::BackendVulkan);
        // The frame binds the rendered world's textures; these worlds have none to resolve.
        Engine::World::TextureBinding().enabled = false;
        // Selects the debug-paused frame, the one that lends out the view. The free camera is
        // switched on after its state was cleared above, or the clearing would switch it off
        // again.
        App().debugPaused = true;
        App().worldDrawn = true;
        Engine::Debug::SetFreeCameraEnabled(true);
        first.view.viewMatrix = At(1, 2, 3);
        first.view.cameraObject = &firstCamera;
        second.view.viewMatrix = At(4, 5, 6);
        second.view.cameraObject = &secondCamera;
        Engine::World::Session().viewWorld = &first;
        // Installed last, so nothing during the setup is recorded; TearDown removes it first
        // because it holds the address of a fixture member.
        CallTrace::SetObserver(&WatchDraw, &seen);
    }
    void TearDown() override {
        CallTrace::SetObserver(nullptr, nullptr);
        Engine::Debug::FreeCamera() = {};
        Engine::World::Session() = Engine::World::SessionState{};
        Engine::Render::SetRendererStateForTesting(false, Engine::Render::BackendVulkan);
        Engine::World::TextureBinding() = {};
        App() = AppState{};
        SetAppActivity(true);
        SDL_Quit();
    }

    // A frame; what the draw saw of the rendered world.
    SeenView DrawFrame() {
        // Clears throwOnDraw too, so a test that wants the draw to throw has to call Frame()
        // itself.
        seen = SeenView{};
        Frame();
        return seen;
    }

    // A view borrowed by an earlier frame.
    static void Borrowed(vur::ziz::WorldContainer& world, const Matrix4& view, vur::ziz::GameObject& camera,
                         std::uint64_t key) {
        // Fills in only the free camera's record of the borrow; the world keeps whatever view it
        // has. A test that needs the world to show a borrowed view changes it separately.
        Engine::Debug::FreeCameraState& state = Engine::Debug::FreeCamera();
        state.takenWorld = &world;
        state.savedViewMatrix = view;
        state.savedCamera = &camera;
        state.borrowKey = key;
    }

    const vur::ziz::GameObject* Proxy() const { return &Engine::Debug::ProxyCamera(); }

    // Checks both worlds, so a view given back to the wrong one is caught as well.
    void ExpectOwnViews() const {
        EXPECT_TRUE(Same(first.view.viewMatrix, At(1, 2, 3)));
        EXPECT_EQ(first.view.cameraObject, &firstCamera);
        EXPECT_TRUE(Same(second.view.viewMatrix, At(4, 5, 6)));
        EXPECT_EQ(second.view.cameraObject, &secondCamera);
    }

    Karnwick::Testing::ManualTicks ticks;
    SeenView seen;
    vur::ziz::GameObject firstCamera;
    vur::ziz::GameObject secondCamera;
    vur::ziz::WorldContainer first;
    vur::ziz::WorldContainer second;
};

TEST_F(FreeCameraFrameTest, TheDrawSeesTheFreeCamerasViewAndTheWorldGetsItsOwnBack) {
    SeenView view = DrawFrame();
    ASSERT_TRUE(view.drawn);
    EXPECT_TRUE(Same(view.view, At(1, 2, 3))) << "the free camera starts where the world's camera is";
    EXPECT_EQ(view.camera, Proxy());
    // 3 is the z of first's view, At(1, 2, 3).
    EXPECT_EQ(Proxy()->worldTransform.matrix.m[3][2], 3.0f) << "the camera record holds the same view";
    ExpectOwnViews();
    EXPECT_EQ(Engine::Debug::FreeCamera().takenWorld, nullptr);
    EXPECT_EQ(Engine::Debug::FreeCamera().proxyWorld, nullptr);

    // The free camera moved: the same world shows where it is now, not the world's view again.
    Engine::Debug::FreeCamera().cameraMatrix = At(7, 8, 9);
    view = DrawFrame();
    EXPECT_TRUE(Same(view.view, At(7, 8, 9)));
    EXPECT_EQ(view.camera, Proxy());
    ExpectOwnViews();

    // Another world is rendered: the free camera starts again from that world's view.
    Engine::World::Session().viewWorld = &second;
    view = DrawFrame();
    EXPECT_TRUE(Same(view.view, At(4, 5, 6)));
    EXPECT_EQ(view.camera, Proxy());
    // The free camera remembers the world it took its view from. When the rendered world differs
    // from it, the camera matrix is taken anew, which is why At(7, 8, 9) is gone here.
    EXPECT_EQ(Engine::Debug::FreeCamera().viewWorld, &second);
    ExpectOwnViews();
}

TEST_F(FreeCameraFrameTest, NothingIsBorrowedWithoutAFreeCameraOrAWorldOrWhileAViewIsBorrowedAlready) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"free camera off", [] { Engine::Debug::FreeCamera().enabled = false; }},
        {"no rendered world", [] { Engine::World::Session().viewWorld = nullptr; }},
        {"a view borrowed already", [this] { Borrowed(second, At(4, 5, 6), secondCamera, 999); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh, enabled free camera on the first world. The order
        // matters: arrange() comes last because it takes away one of these conditions.
        Engine::Debug::FreeCamera() = {};
        Engine::Debug::SetFreeCameraEnabled(true);
        Engine::World::Session().viewWorld = &first;
        c.arrange();
        const SeenView view = DrawFrame();
        ASSERT_TRUE(view.drawn) << c.name;
        // Without a rendered world the draw still happens, but there is no view to compare.
        if (Engine::World::RenderedWorld()) {
            EXPECT_TRUE(Same(view.view, At(1, 2, 3))) << c.name;
            EXPECT_EQ(view.camera, &firstCamera) << c.name;
        }
        ExpectOwnViews();
    }
    // The 999 comes from the last case, as each round clears the state first. A frame that ended a
    // borrow it had not begun would have changed the key.
    EXPECT_EQ(Engine::Debug::FreeCamera().borrowKey, 999u) << "the frame gives back only its own borrow";
}

TEST_F(FreeCameraFrameTest, ADrawThatThrowsStillGivesTheViewBack) {
    // Set directly on the fixture's record, followed by a bare Frame(), because DrawFrame would
    // clear the flag.
    seen.throwOnDraw = true;
    EXPECT_THROW(Frame(), std::runtime_error);
    EXPECT_EQ(seen.camera, Proxy());
    ExpectOwnViews();
    EXPECT_EQ(Engine::Debug::FreeCamera().takenWorld, nullptr);
}

TEST_F(FreeCameraFrameTest, SwitchingTheFreeCameraGivesABorrowedViewBack) {
    // Builds a world in the middle of a borrow by hand: the saved view is its own At(1, 2, 3),
    // while it currently shows At(7, 8, 9) through another camera. Switching off has to write the
    // saved pair back without a frame being run.
    Borrowed(first, At(1, 2, 3), firstCamera, 5);
    first.view.viewMatrix = At(7, 8, 9);
    first.view.cameraObject = &secondCamera;
    Engine::Debug::SetFreeCameraEnabled(false);
    ExpectOwnViews();
    EXPECT_FALSE(Engine::Debug::FreeCamera().enabled);
    EXPECT_EQ(Engine::Debug::FreeCamera().viewWorld, nullptr);
}

} // namespace

namespace {

TEST_F(FreeCameraFrameTest, AnUnloadedControlledWorldLeavesNoBorrowAndTheNextPausedFrameReleasesTheMouse) {
    SDL_Window* window = SDL_CreateWindow("free camera", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr);
    App().mainWindow = window;
    // A real frame first, so that the free camera has adopted the first world; the borrow is then
    // laid on top by hand, as no frame leaves one behind.
    DrawFrame();
    ASSERT_EQ(Engine::Debug::FreeCamera().viewWorld, &first);
    Borrowed(first, At(1, 2, 3), firstCamera, 7);
    first.view.viewMatrix = At(7, 8, 9);
    Engine::Platform::SetRelativeMouseMode(window, true);
    // Forgetting the world returns the borrowed view at once, but leaves the mouse mode alone;
    // that waits for the next paused frame.
    Engine::Debug::ForgetWorld(&first);
    ExpectOwnViews();
    EXPECT_EQ(Engine::Debug::FreeCamera().takenWorld, nullptr);
    EXPECT_EQ(Engine::Debug::FreeCamera().viewWorld, nullptr);
    EXPECT_TRUE(Engine::Platform::RelativeMouseMode(window)) << "released by the next paused frame";
    Engine::World::Session().viewWorld = &second;
    const SeenView view = DrawFrame();
    EXPECT_FALSE(Engine::Platform::RelativeMouseMode(window));
    EXPECT_FALSE(Engine::Debug::FreeCamera().holdsMouse);
    EXPECT_TRUE(Same(view.view, At(4, 5, 6))) << "the next rendered world is adopted";
    // Cleared before the window is destroyed, so the application state never holds a dead window
    // while TearDown runs.
    App().mainWindow = nullptr;
    SDL_DestroyWindow(window);
}

} // namespace
