// The optimised-mesh pass's receiver draw: an object's optimised mesh drawn again from its two streams
// with the receiver's word by game, and the stage state put back; without the second stream nothing.
#include "render/dx9/receivers/ProjectedTextureReceivers.h"

#include "render/ObjectVisual.h"
#include "render/SecondaryVertexData.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/dx9/world/WorldPasses.h"
#include "support/MeshObjectKit.h"
#include "support/OptimizedMeshBuilder.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;
using Method = Engine::Render::DX9::D3D9::Method;

// Builds a zero-filled stream for the given vertex count. Twelve bytes are a four-byte colour and
// two floats, so three vertices take 36 bytes; count must match the mesh's vertices.
std::shared_ptr<Engine::Render::SecondaryVertexData> SecondStream(std::uint32_t count) {
    auto data = std::make_shared<Engine::Render::SecondaryVertexData>();
    data->count = count;
    data->stride = 12; // a colour and the projected texture coordinates
    data->bytes.assign(static_cast<std::size_t>(count) * 12, 0);
    data->firstWords.assign(count, 0);
    return data;
}

TEST(Dx9ProjectedTextureReceiversTest, TheOptimisedMeshIsDrawnAgainWithTheReceiversWordAndTheStagesComeBack) {
    // The last row repeats the second without the extra stream, so its missing draw can only come
    // from that stream.
    struct Case {
        int game;
        bool secondStream;
        std::size_t draws;
    } cases[] = {{0, true, 1}, {1, true, 1}, {1, false, 0}};
    for (const Case& c : cases) {
        ObjectDrawSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        Karnwick::Testing::OptimizedMeshBuilder builder(1, 36);
        builder.Vertex(0, 0, 0);
        builder.Vertex(1, 0, 0);
        builder.Vertex(1, 1, 0);
        builder.Triangle(0, 1, 2);
        kit.Mesh().optimizedGeometry = builder.Build();
        if (c.secondStream)
            kit.Object().visual->secondaryData = SecondStream(3);
        // Building the setup and the mesh may touch the device, so the trace starts again just
        // before the call under test.
        setup.fixture.Layer().Recorder().ClearTrace();
        DrawProjectedTextureReceivers(setup.context, &kit.Object());
        const auto& trace = setup.fixture.Layer().Trace();
        EXPECT_EQ(Karnwick::Testing::Only(trace, {Method::DrawIndexedPrimitive}).size(), c.draws) << c.game;
        if (!c.draws)
            continue;
        // The low 20 bits are compared, which leaves out whatever the renderer keeps above them.
        EXPECT_EQ(setup.context->renderMode.word & 0xFFFFFu, ReceiverRenderWord(c.game)) << c.game;
        // The shift binds tighter than the mask, so this takes bits 16 to 19: 7 for game 0 and 14
        // for game 1.
        EXPECT_EQ(ReceiverRenderWord(c.game) >> 16 & 0xF, c.game == 0 ? 7u : 14u) << "the blend kind";
        // Neither the swapped coordinate sets nor a texture override may outlast the pass, or the
        // next draw would inherit them.
        EXPECT_EQ(setup.context->vertexShaders.pendingKey.swapTexcoordSets, 0);
        EXPECT_EQ(setup.context->renderMode.textureOverride, nullptr);
        // Stage 0 modulates while the receiver is drawn and goes back to the doubled modulate
        // after it. The middle entry pins the order.
        EXPECT_TRUE(Karnwick::Testing::ContainsInOrder(
            trace, {Karnwick::Testing::Call(Method::SetTextureStageState, 0u, D3DTSS_COLOROP, D3DTOP_MODULATE),
                    Karnwick::Testing::Call(Method::DrawIndexedPrimitive),
                    Karnwick::Testing::Call(Method::SetTextureStageState, 0u, D3DTSS_COLOROP, D3DTOP_MODULATE2X)}));
    }
}

} // namespace
