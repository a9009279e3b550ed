/*
 * Sends whole objects through the scene's per-object draw and checks what reaches the device and
 * what is left in the render context and the frame queues. The flag and layer calculations are
 * first checked on their own, and a full draw must then show the same flags. The other tests cover
 * which objects are skipped, which are held back for a replay, and how the state is unwound when
 * the draw throws. Queues and settings are reached through global accessors, so a test that
 * changes a setting or fills a cache undoes that before it ends.
 */
#include "render/dx9/objects/SceneObjectDraw.h"

#include "ObjectDrawSetup.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/DrawFlags.h"
#include "render/dx9/resources/MeshCache.h"
#include "support/MeshObjectKit.h"
#include "support/OptimizedMeshBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;
using Method = Engine::Render::DX9::D3D9::Method;

TEST(Dx9SceneObjectDrawTest, EffectiveFlagsKeepTheForcedBitsAndTheLayerIsCapped) {
    struct FlagCase {
        std::uint32_t base, mask, expected;
    };
    // The rows fit one rule: a bit within 0xF2DDAE00 is set if either base or mask has it, and a
    // bit outside needs both. In the last row 0x400 comes from the base though the mask lacks it,
    // while 0x80 is lost because the mask lacks it.
    const FlagCase flags[] = {
        {0x00000008u, 0u, 0u},
        {0x02000000u, 0u, 0x02000000u},
        {0u, 0xFFFFFFFFu, 0xF2DDAE00u},
        {0x0D2255FFu, 0x0D22517Fu, 0x0D22557Fu},
    };
    for (const FlagCase& c : flags)
        EXPECT_EQ(EffectiveDrawFlags(c.base, c.mask), c.expected) << std::hex << c.base << " " << c.mask;
    struct LayerCase {
        std::int8_t layerByte;
        std::int32_t layer;
    };
    // The layer is the byte plus 4, with the byte capped at 3 first: 5 gives 3 + 4 = 7, and -10
    // gives -6, so these rows show no lower cap.
    const LayerCase layers[] = {{5, 7}, {3, 7}, {2, 6}, {0, 4}, {-2, 2}, {-10, -6}};
    for (const LayerCase& c : layers)
        EXPECT_EQ(SortedLayerOf(c.layerByte), c.layer) << int(c.layerByte);
}

TEST(Dx9SceneObjectDrawTest, TheRendererTakesTheEffectiveFlagsAndEverythingElseIsPutBack) {
    struct Case {
        std::uint32_t visualFlags, mask, expected;
        std::int8_t layerByte;
        int game;
    };
    const Case cases[] = {
        {0x00000008u, 0u, 0u, 5, 1},
        {0x02000000u, 0u, 0x02000000u, -2, 0},
        {0u, 0xFFFFFFFFu, 0xF2DDAE00u, 0, 1},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Object().visual->visualFlags = c.visualFlags;
        kit.Object().visual->sortByte = c.layerByte;
        const std::uint32_t savedMask = setup.context->flagWords.mask;
        setup.context->flagWords.mask = c.mask;
        // Starts with each scene bit set, so a bit the draw should clear cannot look right by
        // having been 0 already.
        setup.context->flagWords.scene = 0xFFFFFFFFu;
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        EXPECT_EQ(setup.context->flagWords.render, c.expected) << std::hex << c.visualFlags;
        // Bit 10 is taken out of the expected value because the draw leaves it cleared even when
        // it was set on entry.
        EXPECT_EQ(setup.context->flagWords.scene, KeptSceneFlags & ~(1u << 10));
        // The sort bytes 5, -2 and 0 would give layers 7, 2 and 4; the queue is back at its
        // default after the draw whichever was used.
        EXPECT_EQ(WorldFrameQueues().sortedLayer, DefaultSortedLayer);
        EXPECT_EQ(setup.context->transformStack.top, 0);
        EXPECT_EQ(setup.context->worldFrame.currentObject, &kit.Object());
        setup.context->flagWords.mask = savedMask;
    }
}

TEST(Dx9SceneObjectDrawTest, TheThirdGameGetsItsRenderFlagsBack) {
    ObjectDrawSetup setup(2);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    setup.context->flagWords.render = 0x12345678u;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    // Games 0 and 1 keep the effective flags after the draw, as the test above shows. Game 2 must
    // return the caller's word untouched.
    EXPECT_EQ(setup.context->flagWords.render, 0x12345678u);
    EXPECT_EQ(setup.Draws().size(), 1u) << "the object is drawn meanwhile";
}

TEST(Dx9SceneObjectDrawTest, AMeshObjectDrawsEachLayerAndACulledOneNothing) {
    ObjectDrawSetup setup(0);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    kit.Material().layers.resize(2);
    kit.Material().layers[1].alpha = 0x80;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    const auto draws = setup.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(Karnwick::Testing::Matches(
        draws[0], Karnwick::Testing::Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u)));
    // Without this the two layer draws would still be in the trace, and the emptiness checks below
    // would fail.
    setup.fixture.Layer().Recorder().ClearTrace();
    kit.Object().bytes.culled = 1;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_TRUE(setup.Draws().empty());
    kit.Object().bytes.culled = 0;
    kit.Object().visual->enabled = 0;
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    // A null object is accepted as a nested entry and draws nothing.
    setup.frame->Draw(nullptr, ObjectEntry::Nested);
    EXPECT_TRUE(setup.Draws().empty());
    // The early exits must leave the transform stack as balanced as a full draw does.
    EXPECT_EQ(setup.context->transformStack.top, 0);
}

TEST(Dx9SceneObjectDrawTest, VisionObjectsWaitForTheirReplayAndTheThirtyThirdIsDropped) {
    struct Case {
        bool setting;
        std::size_t queued;
    };
    for (const Case c : {Case{true, VisionObjectLimit}, Case{false, 0}}) {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        bool& setting = Engine::Config::CurrentSettings().video.predatorEnabled;
        const bool saved = setting;
        setting = c.setting;
        // Deques keep the addresses of their elements while growing. That matters because the
        // objects store pointers to the selectors and the queue stores pointers to the objects.
        std::deque<MeshObjectKit> kits;
        std::deque<Engine::World::Components::Modifier> selectors;
        for (int i = 0; i < 33; ++i) {
            MeshObjectKit& kit = kits.emplace_back(setup.world, std::array<float, 3>{float(i), 10, 0});
            auto payload = std::make_shared<Engine::World::Components::FxController>();
            payload->b = std::make_unique<Engine::World::Components::FxSelectorB>();
            // Selector 6 in a modifier of kind 28 is what makes these objects wait for the replay.
            payload->b->selector = 6;
            Engine::World::Components::Modifier& selector = selectors.emplace_back();
            selector.kind = 28;
            selector.payload = payload;
            kit.Object().modifiers.push_back(&selector);
        }
        for (MeshObjectKit& kit : kits)
            setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        EXPECT_TRUE(setup.Draws().empty()) << "the main pass draws none of them";
        ASSERT_EQ(WorldFrameQueues().visionObjects.size(), c.queued);
        // Index 31 is the 32nd object. Finding it at the back shows that the newest object is
        // dropped when the queue is full, not the oldest.
        if (c.queued)
            EXPECT_EQ(WorldFrameQueues().visionObjects.back(), &kits[31].Object());
        setup.frame->State().visionReplay = true;
        // With the setting off nothing was queued, yet an object drawn during the replay still
        // appears, so the setting governs queueing and not this draw.
        setup.frame->Draw(&kits[0].Object(), ObjectEntry::Nested);
        setup.frame->State().visionReplay = false;
        EXPECT_EQ(setup.Draws().size(), 1u) << "the replay draws it";
        // The selectors are declared after the kits and so destroyed first; clearing the lists
        // keeps the objects from holding dangling pointers.
        for (MeshObjectKit& kit : kits)
            kit.Object().modifiers.clear();
        setting = saved;
    }
}

TEST(Dx9SceneObjectDrawTest, AnExceptionInsideTheDrawTakesThePushedTransformOff) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    Karnwick::Testing::OptimizedMeshBuilder builder(1, 36);
    builder.Vertex(0, 0, 0);
    builder.Vertex(1, 0, 0);
    builder.Vertex(1, 1, 0);
    builder.Triangle(0, 1, 2);
    // Gives the mesh optimized geometry, so drawing it has to create a vertex buffer and reaches
    // the failing call armed below.
    kit.Mesh().optimizedGeometry = builder.Build();
    // Set beforehand so that the final check can tell a cleared bit from one that was never set.
    setup.context->flagWords.scene = 1u << 10;
    setup.fixture.Layer().Recorder().FailCall(Method::CreateVertexBuffer, 0, E_OUTOFMEMORY);
    EXPECT_THROW(setup.frame->Draw(&kit.Object(), ObjectEntry::Listed), std::runtime_error);
    setup.fixture.Layer().Recorder().DisarmAll();
    EXPECT_EQ(setup.context->transformStack.top, 0);
    EXPECT_EQ(setup.context->flagWords.scene & (1u << 10), 0u);
    EXPECT_EQ(WorldFrameQueues().sortedLayer, DefaultSortedLayer);
    // Releases the geometry and then empties the mesh cache, so nothing built for this mesh
    // carries over into a later test.
    kit.Mesh().optimizedGeometry.reset();
    Engine::Render::DX9::MeshCache::Clear();
}

} // namespace
