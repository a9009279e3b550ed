/*
 * Runs the blur step and the colour diffusion on a traced Direct3D 9 device, then checks the
 * recorded calls and the pixel shader constants left behind. The fixture activates a context,
 * makes sure the auxiliary targets exist and clears the trace, so each test starts from an empty
 * record. The first test drives a single blur between two chain textures; the second runs the
 * whole effect with the scene texture as both source and destination.
 */
#include "render/dx9/screen/DiffusionChain.h"
#include "core/AppState.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
namespace Effects = Engine::FX::ScreenEffects;

class Dx9DiffusionChainTest : public ::testing::Test {
protected:
    // The auxiliary targets are created only when the first texture is missing, since the || stops
    // at an existing one. The trace is cleared last so that set-up calls can't satisfy a later
    // check.
    void SetUp() override {
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        Engine::Core::App().gameIndex = 1;
        chain = &context->postFxTargets.squareChain1;
        ASSERT_NE(chain->textures[1], nullptr);
        ASSERT_EQ(context->auxiliaryTargets.textures[0] != nullptr ||
                      PcRenderContext::CreateAuxiliaryPostFxTargets(context, Description(), false),
                  true);
        fixture.Layer().Recorder().ClearTrace();
    }
    D3DSURFACE_DESC Description() {
        D3DSURFACE_DESC description{};
        IDirect3DSurface9* target = nullptr;
        context->device->GetRenderTarget(0, &target);
        target->GetDesc(&description);
        // GetRenderTarget adds a reference, which is dropped here; the description is a copy and
        // outlives it.
        target->Release();
        return description;
    }
    std::array<float, 4> PixelConstant(UINT index) {
        std::array<float, 4> value{};
        context->device->GetPixelShaderConstantF(index, value.data(), 1);
        return value;
    }
    using PcRenderContext = vur::render::PcRenderContext;

    // Declared before the fixture, so it is built first and destroyed after the renderer.
    ScreenEffectsScope effects{1};
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    SquareChain* chain = nullptr;
};

// One direction: the destination's level 0 bound, the source on stages 0-2 (3 unbound before the draw),
// each tap weighted |strength + 0x3EAB0001|, one quad, blending on afterwards.
TEST_F(Dx9DiffusionChainTest, BlurStepWeightsItsThreeTaps) {
    // Slightly over a third: at strength 0 the three taps sum to about 1.002.
    EXPECT_FLOAT_EQ(BlurTapWeight, 0.33398440f);
    struct Case {
        float strength;
        float weight;
    };
    // The last case shows the absolute value: -1 + 0.334 is about -0.666, and 0.666 is expected.
    for (const Case& c :
         {Case{0.0f, BlurTapWeight}, Case{0.25f, 0.25f + BlurTapWeight}, Case{-1.0f, 1.0f - BlurTapWeight}}) {
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(BlurStep(context, chain->textures[1], 128, 128, chain->textures[2], 64, 64,
                             HorizontalBlurTaps, c.strength));
        for (UINT j = 0; j < 3; ++j)
            for (float channel : PixelConstant(j))
                EXPECT_NEAR(channel, c.weight, 1e-6f) << c.strength << " tap " << j;
        EXPECT_EQ(PixelConstant(3), (std::array<float, 4>{}));
        EXPECT_TRUE(ContainsInOrder(
            fixture.Layer().Trace(),
            {Call(Method::SetRenderTarget, 0u, chain->surfaces[1]), Call(Method::SetTexture, 3u, nullptr),
             Call(Method::DrawIndexedPrimitive),
             Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, static_cast<DWORD>(TRUE))}));
    }
    // A null source makes the step report failure.
    EXPECT_FALSE(BlurStep(context, chain->textures[1], 128, 128, nullptr, 64, 64, VerticalBlurTaps, 0.0f));
}

// Down the chain (six levels), each level below the first blurred twice when the blur is on, then one
// additive quad onto the scene with the intensity over 255.
TEST_F(Dx9DiffusionChainTest, TheChainDrawsItsLevelsAndAddsTheSmallestFour) {
    IDirect3DSurface9* a = nullptr;
    ASSERT_EQ(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &a), D3D_OK);
    for (const bool blurOn : {false, true}) {
        Effects::CurrentState().diffusion.flag = blurOn ? 1 : 0;
        // 51 / 255 = 0.2, the value expected in all four channels of constant 0 after the final
        // quad.
        Effects::CurrentState().diffusion.secondStep = 51;
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(ApplyColorDiffusion(context, context->auxiliaryTargets.textures[0], a));
        // Without blur, six level draws and the final quad make 7; two blurs on each of the five
        // lower levels add 10, giving 17.
        EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::DrawIndexedPrimitive}).size(), blurOn ? 17u : 7u);
        EXPECT_EQ(PixelConstant(0), (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.2f}));
        // Stages 0 to 3 take textures 5 down to 2, the smallest level first.
        EXPECT_TRUE(ContainsInOrder(
            fixture.Layer().Trace(),
            {Call(Method::SetRenderTarget, 0u, a), Call(Method::SetTexture, 0u, chain->textures[5]),
             Call(Method::SetTexture, 3u, chain->textures[2]), Call(Method::DrawIndexedPrimitive)}));
    }
    a->Release();
}

} // namespace
