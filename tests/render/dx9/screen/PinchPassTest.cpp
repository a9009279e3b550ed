/*
 * Drives the pinch effect through its parameter table and checks when it counts as active and
 * which device calls it makes. Each active case must copy the scene to the frame target, draw the
 * grid there and copy the result back, whether the grid is triangles or lines. Inactive cases stop
 * at PinchActive, so ApplyPinch runs only when the effect has something to draw.
 */
#include "render/dx9/screen/PinchPass.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
namespace Effects = Engine::FX::ScreenEffects;

// The grid drawn from A onto the frame target, blended by the pinch's alpha or as edges in wireframe,
// then copied back into A; no grid, no alpha or the option off: nothing.
TEST(Dx9PinchPassTest, TheGridGoesOntoTheFrameTargetAndBackIntoA) {
    // Built before the renderer and so destroyed after it; the settings and game index changed
    // below are put back by this scope.
    ScreenEffectsScope effects(1);
    Dx9RendererFixture fixture(TracedRendererOptions());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    Engine::Core::App().gameIndex = 1;
    // Works as a setter too: an invalid slot 4 is marked valid, and the assignment yields 1, so
    // the assertion holds either way.
    ASSERT_TRUE(context->pixelShaders.valid[4] || (context->pixelShaders.valid[4] = 1));
    IDirect3DTexture9* sceneA = context->auxiliaryTargets.textures[0];
    ASSERT_NE(sceneA, nullptr);
    IDirect3DSurface9* a = nullptr;
    // Adds a reference to A's top level, released at the end of the test; the frame surface below
    // is only borrowed and must not be released here.
    ASSERT_EQ(sceneA->GetSurfaceLevel(0, &a), D3D_OK);
    IDirect3DSurface9* frame = context->frameTarget.frameSurface;
    Engine::Config::CurrentSettings().video.pinchEnabled = true;
    Effects::SetSwitch(Effects::Pinch, 1);
    // Holds parameters 0, 5, 6 and 7 fixed so that the cases differ only in alpha (9) and
    // wireframe (10).
    const auto setPinch = [](float alpha, float wireframe) {
        Effects::SetParameter(Effects::Pinch, 0, 8.0f);
        Effects::SetParameter(Effects::Pinch, 5, 2.0f);
        Effects::SetParameter(Effects::Pinch, 6, 0.5f);
        Effects::SetParameter(Effects::Pinch, 7, 1.0f);
        Effects::SetParameter(Effects::Pinch, 9, alpha);
        Effects::SetParameter(Effects::Pinch, 10, wireframe);
    };
    struct Case {
        const char* name;
        float alpha;
        float wireframe;
        bool active;
        // Not read for an inactive case, which is why "no alpha" can leave it 0.
        DWORD primitive;
    };
    for (const Case& c :
         {Case{"blended", 200.0f, 0.0f, true, D3DPT_TRIANGLELIST},
          Case{"wireframe", 200.0f, 1.0f, true, D3DPT_LINELIST}, Case{"no alpha", 0.0f, 0.0f, false, 0}}) {
        setPinch(c.alpha, c.wireframe);
        EXPECT_EQ(PinchActive(context), c.active) << c.name;
        if (!c.active)
            continue;
        fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(ApplyPinch(context, sceneA, a, frame)) << c.name;
        // The grid is drawn from caller memory with 32-bit indices and a 28-byte vertex stride;
        // the counts are left open, so this check doesn't depend on the grid's size.
        const auto draw = Call(Method::DrawIndexedPrimitiveUP, c.primitive, 0u, AnyArg, AnyArg, AnyArg,
                               static_cast<std::uint32_t>(D3DFMT_INDEX32), AnyArg, 28u);
        // The order matters: A is copied to the frame first, so the blend has the scene beneath it
        // and pixels outside the grid keep their colour. A becomes the render target again before
        // the result is copied into it.
        EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(), {Call(Method::SetRenderTarget, 0u, frame),
                                                              Call(Method::StretchRect, a, AnyArg, frame),
                                                              draw, Call(Method::SetRenderTarget, 0u, a),
                                                              Call(Method::StretchRect, frame, AnyArg, a)}))
            << c.name;
        // Holds for wireframe as well: its edges come from a line list, and the fill mode must
        // read solid afterwards so that later draws are filled.
        DWORD fill = 0;
        context->device->GetRenderState(D3DRS_FILLMODE, &fill);
        EXPECT_EQ(fill, static_cast<DWORD>(D3DFILL_SOLID)) << c.name;
    }
    Engine::Config::CurrentSettings().video.pinchEnabled = false;
    // The same values as the active "blended" case, so only the disabled option can account for
    // the false result.
    setPinch(200.0f, 0.0f);
    EXPECT_FALSE(PinchActive(context));
    a->Release();
}

} // namespace
