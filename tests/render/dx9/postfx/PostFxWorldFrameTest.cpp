/*
 * Renders whole world frames and checks from the recorded device calls that the post-effect steps
 * happen at the right point in them. Each test starts a renderer, builds a small world, switches
 * the needed options on and clears the trace just before RenderWorldFrame, so that only the
 * frame's own calls are compared. The expected calls name just the steps of interest, in order.
 * The first test follows the render target through capture, return and letterbox; the second
 * follows one heat source to its draw call.
 */
#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/postfx/PostFxResources.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/MeshObjectKit.h"
#include "support/ModifierRecords.h"
#include "support/RenderEffectSections.h"
#include "support/RenderWorldKit.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Only;
using Karnwick::Testing::RenderWorldKit;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;

// A first-game world frame with heat shimmering on and a letterbox: the scene goes into auxiliary target
// 0, comes back onto the frame's target at the screen-effects step, and the two bars are drawn on it.
TEST(PostFxWorldFrameTest, TheFrameIsCapturedGivenBackAndLetterboxed) {
    Dx9RendererFixture fixture(TracedRendererOptions());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    RenderWorldKit kit(0);
    kit.DrawnObject(0, 10, 0);
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    video.heatShimmeringEnabled = true;
    video.letterboxingEnabled = true;
    Engine::FX::ScreenEffects::CurrentState().letterboxFraction = 0.25f;
    fixture.Layer().Recorder().ClearTrace();

    RenderWorldFrame(context);

    IDirect3DSurface9* frame = context->frameTarget.frameSurface;
    IDirect3DSurface9* auxiliary = nullptr;
    // GetSurfaceLevel adds a reference, which is given back at once. The pointer stays usable for
    // comparing because the texture still holds its surface.
    ASSERT_TRUE(SUCCEEDED(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &auxiliary)));
    auxiliary->Release();
    // One bar is a quad: four vertices and two triangles. The base vertex is left open, because
    // where a bar's vertices lie in the buffer does not matter here.
    const auto bars = Call(Method::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, AnyArg, 0u, 4u, 0u, 2u);
    // The strip of two triangles must come after the switch back to the frame, since it copies the
    // captured picture there. The bars follow it; drawn earlier, they would be covered by the
    // copy.
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(),
                                {Call(Method::SetRenderTarget, 0u, frame), Call(Method::SetRenderTarget, 0u, auxiliary),
                                 Call(Method::SetRenderTarget, 0u, frame),
                                 Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLESTRIP, 2u, AnyArg, 28u),
                                 Call(Method::SetFVF, static_cast<DWORD>(PostFxVertexFormat)), bars, bars}));
    // Once the frame is done the capture must be over and its hold on the frame's surface dropped.
    EXPECT_FALSE(context->postFxTargets.captureActive);
    EXPECT_EQ(context->postFxTargets.savedBackBuffer, nullptr);
    IDirect3DSurface9* target = nullptr;
    context->device->GetRenderTarget(0, &target);
    EXPECT_EQ(target, frame);
    // GetRenderTarget added a reference; without this Release the surface would stay held when the
    // renderer is destroyed.
    target->Release();
}

// A second-game world frame with an object carrying a heat-shimmer visual: its late work queues the
// source and the screen-effects step draws its patch over the captured scene.
TEST(PostFxWorldFrameTest, AnObjectsHeatSourceIsDrawnAsAPatch) {
    Karnwick::Testing::ScreenEffectsScope effects(1);
    Dx9RendererFixture fixture(TracedRendererOptions());
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    RenderWorldKit kit(1);
    // The angle is in radians: 1.5707964 is a quarter turn, 90 degrees.
    kit.World().view.fov = 1.5707964f;
    Karnwick::Testing::MeshObjectKit mesh(kit, {0, -10, 0}); // the world's camera looks down -y
    vur::ziz::GameObject& object = mesh.Object();
    object.flagWord |= 0x2000;
    // The range of 1000 is far beyond the object's offset of 10, so distance does not rule the
    // source out.
    Karnwick::Testing::AttachRecord(
        object, 28, 0, Karnwick::Testing::HeatShimmerPayload({.width = 2, .height = 2, .range = 1000}));
    Engine::Config::CurrentSettings().video.heatShimmeringEnabled = true;
    fixture.Layer().Recorder().ClearTrace();

    RenderWorldFrame(context);

    // One source gives one range, and the draw below starts at vertex 0 and index 0 because
    // nothing else was queued before it.
    EXPECT_EQ(context->heatShimmerPatches.ranges.size(), 1u);
    // A patch is a grid of 6 by 6 = 36 vertices with 5 by 5 cells of two triangles, hence 50
    // triangles.
    EXPECT_TRUE(ContainsInOrder(fixture.Layer().Trace(), {Call(Method::DrawIndexedPrimitive,
                                                               D3DPT_TRIANGLELIST, 0, 0u, 36u, 0u, 50u)}));
}

} // namespace
