/*
 * Checks the path of a UI frame to a Direct3D 9 device: from vertices in fractions of the screen
 * to device vertices, then to batched draws and presented pixels. The vertex conversion is tested
 * alone, the blending by reading the presented picture, and the batching, failures and empty
 * frames through the device's call trace. DrawUIFrame works directly on a context and a finished
 * UIFrame, while RenderUIOnlyFrame lets a callback fill the frame and then presents it. Tests that
 * read the trace clear it just before the draw, so that the setup's own calls do not count.
 */
#include "render/dx9/ui/UiFrameDraw.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/Dx9UiBuilders.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Engine::Render::UIFrame;
using Karnwick::Testing::AddPixelQuad;
using Karnwick::Testing::AddTriangleBatch;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::MakeUiFrame;
using Karnwick::Testing::Only;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::UiImage;
using Method = Engine::Render::DX9::D3D9::Method;

// Positions are scaled to the target and moved by half a pixel, since Direct3D 9 has pixel centres
// at whole coordinates: 0.5 * 1280 - 0.5 = 639.5. Red, green and blue are halved with the
// remainder dropped (0xFF to 0x7F, 0x01 to 0), while alpha is kept. The draw doubles the colour
// again, which is why full white comes out as 0xFE.
TEST(UiFrameDrawTest, VerticesAreShiftedAndTheirColoursHalved) {
    struct Case {
        UIFrame::Vertex in;
        float x, y;
        std::uint32_t colour;
    };
    const Case cases[] = {{{0.0f, 0.0f, 0.25f, 0.5f, 0xFFFFFFFFu}, -0.5f, -0.5f, 0xFF7F7F7Fu},
                          {{1.0f, 1.0f, 1.0f, 1.0f, 0x80FF8040u}, 1279.5f, 719.5f, 0x807F4020u},
                          {{0.5f, 0.25f, 0.0f, 0.0f, 0x01010101u}, 639.5f, 179.5f, 0x01000000u}};
    for (const Case& c : cases) {
        const UiVertex v = ToDeviceVertex(c.in, 1280.0f, 720.0f);
        // Exact comparison works because the inputs and results are all sums of a few powers of
        // two, which floats hold without rounding.
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, c.colour);
        EXPECT_EQ(v.u, c.in.u);
        EXPECT_EQ(v.v, c.in.v);
    }
}

// Quads of two images over a black frame: texture times vertex colour (each channel's lowest bit lost),
// blended by alpha; the picture is written for a person to look at.
TEST(UiFrameDrawTest, QuadsAreDrawnTintedAndBlended) {
    Dx9RendererFixture fixture;
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    const UiImage red(4, 4, 0xFFFF0000u);
    UiImage checker(2, 2, 0xFFFFFFFFu);
    // The first and last texels stay white and the other two turn blue, so the samples near a
    // quad's top left corner below read a white texel.
    checker.Set(1, 0, 0xFF0000FFu);
    checker.Set(0, 1, 0xFF0000FFu);
    ASSERT_TRUE(RenderUIOnlyFrame([&](UIFrame& frame) {
        AddPixelQuad(frame, red, 4, 4, 28, 28, 0xFFFFFFFFu);
        AddPixelQuad(frame, red, 36, 4, 60, 28, 0x80FFFFFFu);
        AddPixelQuad(frame, checker, 4, 32, 20, 48, 0xFF808080u);
        AddPixelQuad(frame, checker, 40, 32, 60, 44, 0xFF00FF00u);
    }));
    const auto shown = Karnwick::Testing::ReadPresented(*context->device);
    shown.Write("dx9-ui-frame-quads");
    EXPECT_TRUE(PixelIs(shown, 2, 2, 0xFF000000u));
    EXPECT_TRUE(PixelIs(shown, 16, 16, 0xFFFE0000u));
    // Full red becomes 0xFE after the halving, and alpha 0x80 over black leaves about half of it,
    // 0x7F. The alpha channel is blended by the same factors: 0x80 * 0x80 / 255 is about 64, plus
    // 127 from the opaque background, gives 0xBF.
    EXPECT_TRUE(PixelIs(shown, 48, 16, 0xBF7F0000u, 1)) << "half of the red, alpha blended too";
    // An even channel value loses nothing: 0x80 is halved to 0x40 and doubled back to 0x80.
    EXPECT_TRUE(PixelIs(shown, 6, 34, 0xFF808080u, 1));
    EXPECT_TRUE(PixelIs(shown, 42, 34, 0xFF00FE00u, 1));
    // Just past the last quad, which ends at 60, 44, so the background has to show.
    EXPECT_TRUE(PixelIs(shown, 62, 46, 0xFF000000u));
}

TEST(UiFrameDrawTest, LongBatchesAreDrawnInChunksAndTheStateIsPutBack) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    IDirect3DDevice9* d = context->device;
    const UiImage image(2, 2, 0xFFFFFFFFu);
    UIFrame frame = MakeUiFrame(64, 48);
    // The number counts vertices: 3000 make 1000 triangles, drawn as 512 and then 488. Each vertex
    // takes 28 bytes, seven values of four bytes.
    AddTriangleBatch(frame, image, 3000);

    // States the draw changes, set to something else before it.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    const D3DVIEWPORT9 small{1, 2, 30, 20, 0.0f, 1.0f};
    d->SetViewport(&small);
    fixture.Layer().Recorder().ClearTrace();
    DrawUIFrame(context, frame);
    EXPECT_TRUE(EqualsCalls(Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP}),
                            {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 512u, AnyArg, 28u),
                             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 488u, AnyArg, 28u)}));
    DWORD value = 0;
    d->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
    d->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
    d->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
    d->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG2));
    D3DVIEWPORT9 viewport{};
    d->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 1u);
    EXPECT_EQ(viewport.Width, 30u);
    // GetTexture would add a reference to a texture it returns; here none may be left bound, so
    // there is nothing to release.
    IDirect3DBaseTexture9* texture = nullptr;
    d->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    // The cache holds nothing current: the same value reaches the device.
    fixture.Layer().Recorder().ClearTrace();
    // The device already has this value, as read back above, yet the call must go through. A cache
    // that still trusted its old entries after the draw could drop a change that is needed.
    DeviceState::SetRenderState(d, D3DRS_ZENABLE, D3DZB_TRUE);
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::SetRenderState}).size(), 1u);
}

// A batch whose image cannot be made is skipped; a failed draw ends the frame's UI drawing.
TEST(UiFrameDrawTest, BatchesWithoutTextureAreSkippedAndAFailedDrawEndsTheFrame) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    const UiImage image(2, 2, 0xFFFFFFFFu);
    UiImage refused(2, 2, 0xFFFFFFFFu);
    // Three batches of 6, 6 and 3 vertices, the middle one with the image that is refused. The
    // draws of 2 and 1 triangles show that the skipped batch does not stop the one after it.
    UIFrame frame = MakeUiFrame(64, 48);
    AddTriangleBatch(frame, image, 6);
    AddTriangleBatch(frame, refused, 6);
    // Set on this batch alone; the two around it share an image that can be made.
    frame.batches.back().state.blockClass = 4;
    AddTriangleBatch(frame, image, 3);
    fixture.Layer().Recorder().ClearTrace();
    DrawUIFrame(context, frame);
    EXPECT_TRUE(EqualsCalls(Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP}),
                            {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 28u),
                             Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 1u, AnyArg, 28u)}));

    // The first draw is made to fail. Clearing the trace afterwards leaves this in force: a count
    // of 1 means that the last batch, drawn a moment ago, was not tried.
    fixture.Layer().Recorder().FailCall(Method::DrawPrimitiveUP, 1, E_FAIL);
    fixture.Layer().Recorder().ClearTrace();
    DrawUIFrame(context, frame);
    EXPECT_EQ(Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP}).size(), 1u);
    DWORD blend = 0;
    context->device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, static_cast<DWORD>(FALSE)) << "the state is put back all the same";
}

// A frame without width is left before it is counted, while one that has a size but no batches
// still moves the counter on by one. Neither makes a device call, and as the trace is cleared only
// once, the last check covers both.
TEST(UiFrameDrawTest, EmptyFramesCountOrNot) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    const std::uint64_t counter = ImageTextureCache::UiFrameCounter();
    fixture.Layer().Recorder().ClearTrace();
    DrawUIFrame(context, MakeUiFrame(0, 48));
    EXPECT_EQ(ImageTextureCache::UiFrameCounter(), counter);
    DrawUIFrame(context, MakeUiFrame(64, 48));
    EXPECT_EQ(ImageTextureCache::UiFrameCounter(), counter + 1);
    EXPECT_TRUE(fixture.Layer().Trace().empty()) << Karnwick::Testing::Describe(fixture.Layer().Trace());
}

} // namespace
