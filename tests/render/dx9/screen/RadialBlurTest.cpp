/*
 * Exercises the radial blur of a traced renderer and checks the device calls, shader constants and
 * pixels that result. The fixture starts the renderer as the third game, borrows the blur owned by
 * the context and makes a render-target texture of the same size, which the tests pass as source
 * and destination at once. The trace is emptied at the end of set-up, so the tests count calls
 * from zero. Failures injected through the recorder show what is released or bound again when a
 * device call fails.
 */
#include "render/dx9/screen/RadialBlur.h"
#include "core/AppState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::Only;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadSurface;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// The third game's renderer, which owns a radial blur, and an image of the back-buffer size to blur.
class RadialBlurTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game has to be chosen before Activate: the blur is expected to exist as soon as the
        // renderer has started, and the first two games get none.
        Engine::Core::App().gameIndex = 2;
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->radialBlur, nullptr);
        blur = context->radialBlur;
        ASSERT_EQ(context->device->CreateTexture(blur->width, blur->height, 1, D3DUSAGE_RENDERTARGET,
                                                 D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &image, nullptr),
                  D3D_OK);
        ASSERT_EQ(image->GetSurfaceLevel(0, &imageSurface), D3D_OK);
        fixture.Layer().Recorder().ClearTrace();
    }
    // Runs even when an assertion in SetUp stopped it early, so both pointers may still be null
    // here. The surface and the texture are let go before the renderer that made them is
    // destroyed.
    void TearDown() override {
        if (imageSurface)
            imageSurface->Release();
        if (image)
            image->Release();
        fixture.Destroy();
        Engine::Core::App().gameIndex = savedGame;
    }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture.Layer().Trace(), methods);
    }
    // Reads back pixel shader register c0, which holds the scale d in its first two components and
    // the offset a in the last two. The register keeps its value after Apply returns, so it shows
    // the last pass that set it.
    std::array<float, 4> Zoom() {
        std::array<float, 4> value{};
        context->device->GetPixelShaderConstantF(0, value.data(), 1);
        return value;
    }

    // Taken when the fixture object is constructed, before SetUp changes the index, so TearDown
    // can put the old game back for later tests.
    int savedGame = Engine::Core::App().gameIndex;
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    RadialBlur* blur = nullptr;
    IDirect3DTexture9* image = nullptr;
    IDirect3DSurface9* imageSurface = nullptr;
};

TEST_F(RadialBlurTest, MadeForTheBackBufferInTheThirdGameOnly) {
    EXPECT_EQ(blur->width, context->presentParameters.BackBufferWidth);
    EXPECT_EQ(blur->height, context->presentParameters.BackBufferHeight);
    EXPECT_NE(blur->pixelShader, nullptr);
    EXPECT_NE(blur->targetSurface, nullptr);

    // Starts as null so that the check after the loop shows nothing was stored. Making no blur
    // still counts as success for these games, which is why the calls are expected to return true.
    RadialBlur* slot = nullptr;
    for (int game : {0, 1})
        EXPECT_TRUE(CreateGameRadialBlur(slot, context->device, 64, 48, game));
    EXPECT_EQ(slot, nullptr) << "the first two games make none";
    RadialBlur own;
    EXPECT_FALSE(own.Create(nullptr, 64, 48));
    EXPECT_FALSE(own.Create(context->device, 0, 48));
    // The first texture creation from here on fails. The program must not outlive that failure,
    // and the device pointer must be null again, so a failed Create leaves an empty object.
    fixture.Layer().Recorder().FailCall(Method::CreateTexture, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(own.Create(context->device, 64, 48));
    EXPECT_EQ(own.pixelShader, nullptr) << "a failed target releases the program";
    EXPECT_EQ(own.device, nullptr);
}

// Strength 0.8: four passes, src -> own -> dst -> own -> dst, each averaging with a copy zoomed by
// d = 1 - 2a about the centre, a = 0.1 halved per pass; dst stays bound with no program.
TEST_F(RadialBlurTest, FourPassesPingPongIntoTheCallersImage) {
    ASSERT_TRUE(blur->Apply(0.8f, image, imageSurface));
    // A fan of two triangles is one quad of four vertices, each 24 bytes long. The vertex pointer
    // differs from run to run and is therefore not compared.
    const auto fan = Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLEFAN, 2u, AnyArg, 24u);
    EXPECT_TRUE(EqualsCalls(Calls({Method::DrawPrimitiveUP}), std::vector(4, fan)));
    // Four draws go with five target calls: the last one binds the caller's image again although
    // the fourth pass already drew into it.
    EXPECT_TRUE(
        EqualsCalls(Calls({Method::SetRenderTarget}), {Call(Method::SetRenderTarget, 0u, blur->targetSurface),
                                                       Call(Method::SetRenderTarget, 0u, imageSurface),
                                                       Call(Method::SetRenderTarget, 0u, blur->targetSurface),
                                                       Call(Method::SetRenderTarget, 0u, imageSurface),
                                                       Call(Method::SetRenderTarget, 0u, imageSurface)}));
    // Starts as a non-null dummy value, so a null afterwards must have been written by
    // GetPixelShader and cannot be left over from the initialisation.
    IDirect3DPixelShader9* program = reinterpret_cast<IDirect3DPixelShader9*>(1);
    context->device->GetPixelShader(&program);
    EXPECT_EQ(program, nullptr);

    // Each pass's constant, seen by failing the draw of that pass (the rest are then skipped).
    const std::array<std::array<float, 4>, 4> expected = {{{0.8f, 0.8f, 0.1f, 0.1f},
                                                           {0.9f, 0.9f, 0.05f, 0.05f},
                                                           {0.95f, 0.95f, 0.025f, 0.025f},
                                                           {0.975f, 0.975f, 0.0125f, 0.0125f}}};
    // Strength 0.8 gives a = 0.1 and d = 1 - 0.2 = 0.8 in the first pass; the second has a = 0.05
    // and d = 0.9. Scaling by d and adding a keeps the centre in place: 0.5 x 0.8 + 0.1 = 0.5.
    for (unsigned pass = 0; pass < 4; ++pass) {
        fixture.Layer().Recorder().ClearTrace();
        // Failing calls are numbered from one, so pass 0 fails the first draw. The refused draw is
        // traced as well, which is why pass + 1 draws are expected below.
        fixture.Layer().Recorder().FailCall(Method::DrawPrimitiveUP, pass + 1, D3DERR_INVALIDCALL);
        EXPECT_FALSE(blur->Apply(0.8f, image, imageSurface)) << pass;
        // Disarmed on each turn so that the next one starts with only its own failure armed.
        fixture.Layer().Recorder().DisarmAll();
        const auto zoom = Zoom();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(zoom[i], expected[pass][i], 1e-6f) << "pass " << pass << " component " << i;
        EXPECT_EQ(Calls({Method::DrawPrimitiveUP}).size(), pass + 1);
        const auto targets = Calls({Method::SetRenderTarget});
        ASSERT_FALSE(targets.empty());
        EXPECT_TRUE(EqualsCalls({targets.back()}, {Call(Method::SetRenderTarget, 0u, imageSurface)}))
            << "the caller's image is bound again after a failure";
    }
}

// What draws nothing: strength 0 succeeds without a device call; infinite and NaN strengths, missing
// inputs and the object's own texture or surface fail.
TEST_F(RadialBlurTest, RefusedInputsMakeNoDeviceCall) {
    // One row of input for Apply: own passes the blur's own texture as the source in place of the
    // image, and withDestination false passes a null surface.
    struct Case {
        const char* name;
        float strength;
        bool own;
        bool withDestination;
        bool result;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c :
         {Case{"zero", 0.0f, false, true, true}, Case{"NaN", nan, false, true, false},
          Case{"minus infinity", -inf, false, true, false}, Case{"its own texture", 0.5f, true, true, false},
          Case{"no destination", 0.5f, false, false, false}}) {
        EXPECT_EQ(blur->Apply(c.strength, c.own ? blur->targetTexture : image,
                              c.withDestination ? imageSurface : nullptr),
                  c.result)
            << c.name;
        // The trace is not cleared between the cases, so a stray device call fails its own case
        // and the ones after it.
        EXPECT_TRUE(fixture.Layer().Trace().empty()) << c.name;
    }
    // The passes read from one texture while they draw into the other, so the blur's own surface
    // cannot also be the destination.
    EXPECT_FALSE(blur->Apply(0.5f, image, blur->targetSurface)) << "its own surface";
    EXPECT_TRUE(fixture.Layer().Trace().empty());
}

// On the rasteriser: a flat image keeps its colour (the two samples are averaged) and its alpha (never
// written); the result is in the caller's image.
TEST_F(RadialBlurTest, KeepsTheCallersAlphaAndAFlatColour) {
    // Clear fills the bound target, so the image has to be bound first. Its alpha of 0x40 is
    // neither zero nor opaque, so a pass that wrote alpha would be likely to show.
    ASSERT_EQ(DeviceState::SetRenderTarget0(context->device, imageSurface), D3D_OK);
    ASSERT_EQ(context->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40A06020, 1.0f, 0), D3D_OK);
    ASSERT_TRUE(blur->Apply(0.8f, image, imageSurface));
    const auto pixels = ReadSurface(*imageSurface);
    // The two opposite corners and the centre are sampled, because the zoom moves the corners
    // furthest and leaves the centre where it is.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{blur->width / 2, blur->height / 2},
                        std::pair{blur->width - 1, blur->height - 1}})
        EXPECT_TRUE(PixelIs(pixels, x, y, 0x40A06020, 2)) << x << "," << y;
}

} // namespace
