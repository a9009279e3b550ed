/*
 * Checks the blur by what reaches the device: the recorded calls and the shader constants and
 * render states read back afterwards. The fixture activates a renderer, assembles a working set
 * from the post-effect targets and clears the trace, so a test sees the calls made after setup.
 * From there the tests run the whole sequence, draw single passes with the blur's own kernel,
 * refuse bad inputs, break a pass halfway and create the programs with and without a failure.
 */
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

class SmartBlurTest : public ::testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body, so the tests can use
    // context and smartBlur without checking them again. TearDown still runs in that case.
    void SetUp() override {
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->smartBlur && context->smartBlur->Ready());
        const PostFxTargets& targets = context->postFxTargets;
        // The field order matters, because this is an aggregate: two textures, their two surfaces,
        // then the working width and height.
        work = {targets.intermediatePair[0],     targets.intermediatePair[1], targets.intermediateSurfaces[0],
                targets.intermediateSurfaces[1], targets.defaultWidth,        targets.defaultHeight};
        source = targets.squareChain1.textures[0];
        destination = targets.squareChain1.surfaces[1];
        // Activation has already made device calls. They have to go, since one test expects an
        // entirely empty trace and others compare exact lists.
        fixture.Layer().Recorder().ClearTrace();
    }
    void TearDown() override { fixture.Destroy(); }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }
    // Reads one four-float register back from the device, so a test sees the value left by the
    // last pass that wrote it, not the history of writes.
    std::array<float, 4> PixelConstant(UINT index) {
        std::array<float, 4> value{};
        context->device->GetPixelShaderConstantF(index, value.data(), 1);
        return value;
    }

    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    SmartBlur::WorkingSet work;
    IDirect3DTexture9* source = nullptr;
    IDirect3DSurface9* destination = nullptr;
};

// The five passes go copy, copy, blur, blur, blend through the working pair onto the destination, whose
// alpha is kept; the closing calls leave the destination bound and no program.
TEST_F(SmartBlurTest, RunDrawsFivePassesOntoTheDestination) {
    ASSERT_TRUE(context->smartBlur->Run(work, source, destination, 128, 128));
    // Two fan triangles make a quad of four vertices. The stride of 24 bytes is a four-float
    // position (16) and one pair of texture coordinates (8).
    const auto fan = Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLEFAN, 2u, AnyArg, 24u);
    EXPECT_TRUE(EqualsCalls(Calls({Method::DrawPrimitiveUP}), std::vector(5, fan)));
    // The list is compared whole, so an additional target change would fail as much as a missing
    // one. The destination comes twice in a row.
    EXPECT_TRUE(EqualsCalls(
        Calls({Method::SetRenderTarget}),
        {Call(Method::SetRenderTarget, 0u, work.surfaceA), Call(Method::SetRenderTarget, 0u, work.surfaceB),
         Call(Method::SetRenderTarget, 0u, work.surfaceA), Call(Method::SetRenderTarget, 0u, work.surfaceB),
         Call(Method::SetRenderTarget, 0u, destination), Call(Method::SetRenderTarget, 0u, destination)}))
        << "the fifth pass, then the closing call";
    // The write mask and blending have to be set before a quad is drawn, and the pixel program is
    // unbound after it. A blend state set after the draw would not satisfy this order.
    EXPECT_TRUE(
        ContainsInOrder(fixture.Layer().Trace(),
                        {Call(Method::SetRenderState, D3DRS_COLORWRITEENABLE,
                              static_cast<DWORD>(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                 D3DCOLORWRITEENABLE_BLUE)),
                         Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, static_cast<DWORD>(TRUE)), fan,
                         Call(Method::SetPixelShader, nullptr)}));
    // The blend pass's constants: the content is half of the working pair, opacity 104/255.
    EXPECT_EQ(PixelConstant(0),
              (std::array<float, 4>{0.5f / 800, 0.5f / 600, 0.5f - 0.5f / 800, 0.5f - 0.5f / 600}));
    EXPECT_EQ(PixelConstant(3), (std::array<float, 4>{1.0f, 104.0f / 255.0f, 0, 0}));
    // The mask is read from the device after Run has returned, so this also shows that the alpha
    // bit is still clear after the closing calls.
    DWORD writes = 0;
    context->device->GetRenderState(D3DRS_COLORWRITEENABLE, &writes);
    EXPECT_EQ(writes & D3DCOLORWRITEENABLE_ALPHA, 0u) << "the destination's alpha is kept";
}

// Each pass type's constants and quad.
TEST_F(SmartBlurTest, PassConstantsFollowTheType) {
    // Constants 1 to 3 and the blend state expected for a pass type. The second array packs the
    // third sample offset into its first half and the weights into its second.
    struct Case {
        SmartBlur::PassType type;
        std::array<float, 4> offsets01;
        std::array<float, 4> offset2AndWeights;
        std::array<float, 4> tone;
        DWORD blending;
    };
    // With an 800 by 600 source the blur samples at (-1, -1), (1, 0) and (0, 1) texels, and its
    // weights are 1/3. The two other types keep zero offsets and the weights 1 and 0, and differ
    // from each other in tone and blending.
    const Case cases[] = {
        {SmartBlur::Copy, {0, 0, 0, 0}, {0, 0, 1, 0}, {256.0f / 255.0f, 1, 0, 0}, FALSE},
        {SmartBlur::Blur,
         {-1.0f / 800, -1.0f / 600, 1.0f / 800, 0},
         {0, 1.0f / 600, 1.0f / 3, 1.0f / 3},
         {1, 1, 0, 0},
         FALSE},
        {SmartBlur::Blend, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 104.0f / 255.0f, 0, 0}, TRUE},
    };
    // What Run sets up before its passes.
    DeviceState::SetDepthStencilSurface(context->device, nullptr);
    DeviceState::SetVertexShader(context->device, nullptr);
    // The vertices are already in screen space, with rhw and one texture coordinate pair, which is
    // why no vertex program is bound.
    DeviceState::SetFVF(context->device, D3DFVF_XYZRHW | D3DFVF_TEX1);
    for (const Case& c : cases) {
        // The source content is 400 by 300 inside an 800 by 600 texture, drawn to a 200 by 150
        // area. The constants below follow the source sizes, not the target's.
        ASSERT_TRUE(SmartBlur::DrawPass(context->device, work.surfaceB, 200, 150,
                                        {work.textureA, 800, 600, 400, 300}, c.type,
                                        context->smartBlur->kernel));
        // Content edges pulled in by half a texel: across 800 texels the range 0 to 0.5 becomes
        // 0.000625 to 0.499375. It is the same for the three types.
        EXPECT_EQ(PixelConstant(0),
                  (std::array<float, 4>{0.5f / 800, 0.5f / 600, 0.5f - 0.5f / 800, 0.5f - 0.5f / 600}));
        EXPECT_EQ(PixelConstant(1), c.offsets01) << c.type;
        EXPECT_EQ(PixelConstant(2), c.offset2AndWeights) << c.type;
        EXPECT_EQ(PixelConstant(3), c.tone) << c.type;
        DWORD blending = 0;
        context->device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blending);
        EXPECT_EQ(blending, c.blending) << c.type;
    }
}

// Missing inputs and a working size that is not a multiple of 4 draw nothing; a failing pass stops the
// others but the closing calls still run.
TEST_F(SmartBlurTest, RunRefusesBadInputsAndStopsAtAFailingPass) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        bool withSource;
    };
    // 802 leaves a remainder of 2 when divided by 4, and a height of 2 is itself no multiple of 4.
    // The last case has a good size and fails for its null source alone.
    for (const Case& c : {Case{"802 wide", 802, 600, true}, Case{"2 high", 800, 2, true},
                          Case{"no source", 800, 600, false}}) {
        SmartBlur::WorkingSet odd = work;
        odd.width = c.width;
        odd.height = c.height;
        EXPECT_FALSE(context->smartBlur->Run(odd, c.withSource ? source : nullptr, destination, 128, 128))
            << c.name;
    }
    // Not even a state change was recorded, so the inputs are checked before the device is
    // touched.
    EXPECT_TRUE(fixture.Layer().Trace().empty());

    // The third draw fails. The recorder still lists the failed call, which is why three draws are
    // expected below and not two.
    fixture.Layer().Recorder().FailCall(Method::DrawPrimitiveUP, 3, D3DERR_INVALIDCALL);
    EXPECT_FALSE(context->smartBlur->Run(work, source, destination, 128, 128));
    EXPECT_EQ(Calls({Method::DrawPrimitiveUP}).size(), 3u);
    const auto targets = Calls({Method::SetRenderTarget});
    ASSERT_FALSE(targets.empty());
    EXPECT_TRUE(EqualsCalls({targets.back()}, {Call(Method::SetRenderTarget, 0u, destination)}));
}

// The programs come as a pair: a failure on the second has to give up the first as well, and the
// device pointer with it.
TEST_F(SmartBlurTest, InitializeMakesBothProgramsOrNone) {
    SmartBlur blur;
    EXPECT_FALSE(blur.Initialize(nullptr));
    EXPECT_TRUE(blur.Initialize(context->device));
    EXPECT_EQ(Calls({Method::CreatePixelShader}).size(), 2u);
    // The blur already holds two programs here. After the failed second creation it must hold
    // none, neither the earlier ones nor the half-finished new pair.
    fixture.Layer().Recorder().FailCall(Method::CreatePixelShader, 2, E_OUTOFMEMORY);
    EXPECT_FALSE(blur.Initialize(context->device));
    EXPECT_FALSE(blur.Ready());
    EXPECT_EQ(blur.singleSample, nullptr);
    EXPECT_EQ(blur.device, nullptr);
}

} // namespace
