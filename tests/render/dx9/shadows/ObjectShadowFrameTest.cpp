// Object shadows in the world frame: a floor whose visual receives object shadows and an object with a
// shadow controller above it, both drawn by the frame's per-object draw; the object becomes a caster, is
// captured (at once in the first game, into the shared target at projection time in the third) and
// projected onto the floor.
#include "render/ObjectVisual.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/MeshObjectKit.h"
#include "support/RenderWorldKit.h"
#include "support/ShadowKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::Only;
using Karnwick::Testing::RenderWorldKit;
using Karnwick::Testing::TracedRendererOptions;
using Method = Engine::Render::DX9::D3D9::Method;

void GiveBox(vur::ziz::GameObject& object, const std::array<float, 6>& box) {
    for (int i = 0; i < 6; ++i)
        object.bounds.working[i] = object.bounds.loaded[i] = box[i];
}

TEST(Dx9ObjectShadowFrameTest, TheWorldFrameCapturesAndProjectsADrawnCaster) {
    for (const int game : {0, 2}) {
        SCOPED_TRACE(game);
        Dx9RendererFixture fixture(TracedRendererOptions());
        RenderWorldKit world(game);
        vur::render::PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(ObjectShadows::Device(), nullptr);
        // Looking along -y with a field of view that holds the whole scene.
        world.Camera({0, 20, 0});
        world.World().view.fov = 1.2f;
        MeshObjectKit floor(world, {0, 10, 0});
        floor.Object().visual->visualFlags |= 0x10000;
        floor.Material().materialFlags |= 0x80; // its groups receive
        GiveBox(floor.Object(), {-2, -2, -1, 2, 2, 0});
        MeshObjectKit caster(world, {0, 10, 0.5f});
        GiveBox(caster.Object(), {-1, -1, 0, 1, 1, 2});
        Karnwick::Testing::AddShadowController(caster.Object());
        fixture.Layer().Recorder().ClearTrace();
        RenderWorldFrame(context);
        ASSERT_EQ(ObjectShadows::Casters().size(), 1u);
        EXPECT_EQ(ObjectShadows::Casters()[0].object.get(), &caster.Object());
        EXPECT_TRUE(ObjectShadows::Receivers().empty()) << "projected and dropped within the frame";
        const auto trace = fixture.Layer().Trace();
        // The projection binds the caster's shadow image (its own target, or the shared depth target
        // the third game clears and draws the caster into first) and draws the floor over it.
        IDirect3DTexture9* image = game == 2 ? ObjectShadows::State().shared.texture.Get()
                                             : ObjectShadows::Casters()[0].target.texture.Get();
        ASSERT_NE(image, nullptr);
        std::vector<Karnwick::Testing::ExpectedCall> expected;
        if (game == 2)
            expected.push_back(
                Call(Method::Clear, 0, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0));
        expected.push_back(Call(Method::SetTexture, game == 2 ? 1 : 0, image));
        expected.push_back(Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, 1));
        expected.push_back(Call(Method::DrawPrimitiveUP).Returning(D3D_OK));
        const auto calls = Only(trace, {Method::Clear, Method::SetTexture, Method::SetRenderState,
                                        Method::DrawPrimitiveUP, Method::DrawIndexedPrimitiveUP});
        if (game == 0)
            expected.back() = Call(Method::DrawIndexedPrimitiveUP).Returning(D3D_OK);
        EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(calls, expected));
        ObjectShadows::ClearFrameLists();
    }
}

} // namespace
