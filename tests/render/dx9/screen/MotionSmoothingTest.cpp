#include "render/dx9/screen/MotionSmoothing.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
namespace Effects = Engine::FX::ScreenEffects;

constexpr float Identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The move follows the last frame's direction through the camera rows; the passes are the bit length of
// the larger half-move, at most 6.
TEST(Dx9MotionSmoothingTest, PassesAreTheBitLengthOfTheHalfMoveAtMostSix) {
    struct Case {
        std::array<float, 3> direction;
        float moveX, moveY;
        std::uint32_t passes;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0},    // straight on: nothing to smooth
        {{0.0125f, 0.0f, 1.0f}, 2.0f, 0.0f, 1}, // n = 1
        {{0.1f, 0.0f, 1.0f}, 16.0f, 0.0f, 4},   // n = 8
        {{0.0f, 0.1f, 1.0f}, 0.0f, 15.0f, 3},   // n = 7
        {{10.0f, 0.0f, 1.0f}, 1600.0f, 0.0f, 6},
        {{0.0f, 1.0f, 0.0f}, 0.0f, 0.0f, 6}, // sideways: no finite move counts as the most
    };
    for (const Case& c : cases) {
        const MotionSmoothingPlan plan = PlanMotionSmoothing(c.direction, Identity, 800, 600);
        EXPECT_EQ(plan.passes, c.passes) << c.direction[0] << "," << c.direction[1];
        if (std::isfinite(plan.moveX)) {
            EXPECT_NEAR(plan.moveX, c.moveX, 1e-3f);
            EXPECT_NEAR(plan.moveY, c.moveY, 1e-3f);
            EXPECT_NEAR(plan.du, c.moveX / 1600.0f, 1e-6f);
        }
    }
}

// Each pass draws two rectangles through the intermediate pair, then the result goes onto the
// destination; the camera's forward axis is kept for the next frame. Off, a motion parameter set or no
// destination: nothing.
TEST(Dx9MotionSmoothingTest, DrawsItsPassesAndKeepsTheDirection) {
    const std::array<float, 3> savedDirection = MotionSmoothingDirection();
    ScreenEffectsScope effects(1);
    Dx9RendererFixture fixture(TracedRendererOptions());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    Engine::Core::App().gameIndex = 1;
    Engine::Config::CurrentSettings().video.motionSmoothEnabled = true;
    ASSERT_TRUE(context->pixelShaders.valid[4] || (context->pixelShaders.valid[4] = 1));
    ASSERT_NE(context->viewFrame, nullptr);
    Engine::World::ViewFrame& frame = context->viewFrame->frame;
    const Engine::World::ViewFrame savedFrame = frame;
    // A camera turned so that its forward axis reads (0, 0.6, 0.8).
    const float rows[3][3] = {{1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f}};
    std::memcpy(frame.rows, rows, sizeof rows);
    frame.flags.hasRotation = 1;
    IDirect3DSurface9* destination = nullptr;
    ASSERT_EQ(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &destination), D3D_OK);

    Effects::SetSwitch(Effects::MotionSmooth, 0);
    EXPECT_FALSE(ApplyMotionSmoothing(context, destination)) << "switched off";
    Effects::SetSwitch(Effects::MotionSmooth, 1);
    EXPECT_FALSE(ApplyMotionSmoothing(context, nullptr)) << "no destination";
    EXPECT_TRUE(fixture.Layer().Trace().empty() ||
                Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).empty());

    MotionSmoothingDirection() = {0.1f, 0.0f, 1.0f};
    const MotionSmoothingPlan plan = PlanMotionSmoothing(
        {0.1f, 0.0f, 1.0f}, rows, context->postFxTargets.defaultWidth, context->postFxTargets.defaultHeight);
    ASSERT_GT(plan.passes, 0u);
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_TRUE(ApplyMotionSmoothing(context, destination));
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).size(), 2 * plan.passes + 1);
    EXPECT_EQ(MotionSmoothingDirection(), (std::array<float, 3>{0.0f, -0.6f, 0.8f}));
    destination->Release();
    frame = savedFrame;
    MotionSmoothingDirection() = savedDirection;
}

} // namespace
