// The node phase on a device: node records reach the device, screen-fill records draw a rectangle or
// their ring parts, and a type-17 node hands its placed object to the frame's object draw.
#include "render/dx9/world/NodeScreenDraws.h"

#include "render/ObjectVisual.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/NodeKit.h"
#include "support/RenderNodeBuilder.h"
#include "support/SlotPanelKit.h"
#include "support/SortedDrawBudgetScope.h"
#include "support/TextureFixtures.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using namespace Karnwick::Testing;
using Method = Engine::Render::DX9::D3D9::Method;
using Node = vur::ziz::RenderManagerNode;

// A traced renderer inside its scene and a node world.
struct NodeDeviceSetup {
    // The frame is started only if activation has not already done so, and the trace is cleared
    // afterwards so that later counts hold only what the test itself draws. A null context is let
    // through, since a constructor cannot use ASSERT; each test checks it before going on.
    NodeDeviceSetup() {
        if (context && !context->inScene)
            RenderFrame();
        fixture.Layer().Recorder().ClearTrace();
    }
    std::size_t Run(int list, const NodeObjectDraw& drawObject = {}) {
        return RenderManagerNodeListPhase(context, kit.World(), kit.List(list), list, &camera, 1.2f, drawObject);
    }
    // Counts four kinds of draw call in the trace since it was last cleared, so a test need not
    // know which of them a node uses.
    std::size_t DeviceDraws() {
        return Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP, Method::DrawIndexedPrimitive,
                                              Method::DrawIndexedPrimitiveUP, Method::DrawPrimitive})
            .size();
    }
    SortedDrawBudgetScope budget;
    // Declaration order matters: context is initialised from fixture.Activate(), so the fixture
    // has to be built before it.
    Dx9RendererFixture fixture{TracedRendererOptions()};
    vur::render::PcRenderContext* context = fixture.Activate();
    NodeKit kit;
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
};

TEST(Dx9NodeScreenDraws, ANodesRecordReachesTheDevice) {
    NodeDeviceSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.kit.Place(vur::ziz::AutoList, 1);
    EXPECT_EQ(setup.Run(vur::ziz::AutoList), 1u);
    EXPECT_GE(setup.DeviceDraws(), 1u);
}

// The field envelope.changed acts as the switch: mode 1 draws when it is 1 and draws nothing when
// it is 0. The test asks only whether something was drawn, because a ring is made of parts while a
// fade is one rectangle.
TEST(Dx9NodeScreenDraws, AScreenFillDrawsWhileSwitchedOnAsARectangleOrItsRingParts) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::uint8_t on;
        bool drawn;
    } cases[] = {{"fade", 1, 1, true}, {"alternate fade", 2, 1, true}, {"switched off", 1, 0, false},
                 {"iris ring", 3, 1, true}};
    for (const Case& c : cases) {
        NodeDeviceSetup setup;
        ASSERT_NE(setup.context, nullptr);
        Node& node = setup.kit.Place(vur::ziz::ExplicitList, 11);
        node.envelope.mode = c.mode;
        node.envelope.changed = c.on;
        node.envelope.outColour = 0x80FF0000u;
        node.envelope.outFraction = 0.5f;
        // Taken before Run to show that the fill leaves the render word as it found it, in the
        // switched-off case too.
        const std::uint32_t render = setup.context->flagWords.render;
        setup.Run(vur::ziz::ExplicitList);
        EXPECT_EQ(setup.DeviceDraws() > 0, c.drawn) << c.name;
        EXPECT_EQ(setup.context->flagWords.render, render) << c.name;
    }
}

TEST(Dx9NodeScreenDraws, AnObjectNodeHandsItsObjectPlacedAtTheNodeAndPutsItBack) {
    NodeDeviceSetup setup;
    ASSERT_NE(setup.context, nullptr);
    vur::ziz::GameObject& object = setup.kit.Builder().Object(0x4000).At(1, 2, 3).Enter().Get();
    Node& node = setup.kit.Place(vur::ziz::AutoList, 17);
    node.objectCopy.target = &object;
    node.objectCopy.scale = {7, 8, 9}; // the absolute position (no follow or screen flag)
    // The position is copied while the callback runs. Reading the object after Run would give its
    // own place again: x is 7 inside the callback and 1 afterwards.
    std::vector<Engine::Math::Vec3> seen;
    setup.Run(vur::ziz::AutoList,
              [&](vur::ziz::GameObject* drawn) { seen.push_back(drawn->worldTransform.matrix.Translation()); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].x, 7.0f);
    EXPECT_FLOAT_EQ(seen[0].z, 9.0f);
    EXPECT_FLOAT_EQ(object.worldTransform.matrix.Translation().x, 1.0f) << "the object's place comes back";
}

TEST(Dx9NodeScreenDraws, ASlotPanelDrawsItsImagesWithTheOwnersMaterialsAndNothingWithoutItsOwner) {
    for (const bool ownerLive : {true, false}) {
        NodeDeviceSetup setup;
        ASSERT_NE(setup.context, nullptr);
        HudScope hud(1, 0);
        vur::ziz::GameObject& owner = setup.kit.Builder().Object(0x1000 | 0x4000).Get();
        NodeMaterials materials;
        // The visual points into materials, a local that is destroyed before setup. The pointer is
        // therefore cleared at the end of the iteration, before that teardown.
        owner.visual->materialTree = &materials.List(0, 2);
        Node& node = setup.kit.Place(vur::ziz::ExplicitList, 24, Node::Active, vur::ziz::NeverSeconds, &owner);
        PutSlot(node.slotPanel, 0, vur::ziz::SlotKind::Image, 0.1f, 0.1f, 0.2f, 0.2f, 1);
        PutSlot(node.slotPanel, 1, vur::ziz::SlotKind::Image, 0.5f, 0.1f, 0.2f, 0.2f, 0);
        // The owner is taken away only after both slots are filled, so the zero count comes from
        // the missing owner and not from an empty panel.
        if (!ownerLive)
            node.owner = nullptr;
        const std::uint32_t render = setup.context->flagWords.render;
        setup.Run(vur::ziz::ExplicitList);
        EXPECT_EQ(setup.DeviceDraws(), ownerLive ? 2u : 0u) << "one draw per image";
        EXPECT_EQ(setup.context->flagWords.render, render);
        owner.visual->materialTree = nullptr;
    }
}

// The second game's twin pair (1, 33) at 1.0 and -1.0: each layer of the second gauge's image whose
// texture is at least 2 texels wide draws the gauge clipped for that width (its triangles in place of the
// batch's); a narrower layer draws the batch.
TEST(Dx9NodeScreenDraws, TheSecondTwinGaugeIsDrawnClippedPerLayer) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> widths; // one layer each
    } cases[] = {
        {"1 texel: unclipped", {1}},
        {"256 texels", {256}},
        {"layers of 1 and 64 texels", {1, 64}},
    };
    for (const Case& c : cases) {
        NodeDeviceSetup setup;
        ASSERT_NE(setup.context, nullptr);
        HudScope hud(1, 0);
        vur::ziz::GameObject& owner = setup.kit.Builder().Object(0x1000 | 0x4000).Get();
        NodeMaterials materials;
        Engine::Render::Material& material = materials.At(0);
        material.layers.resize(c.widths.size());
        std::vector<std::unique_ptr<StoreTexture>> textures;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            // Each layer gets its own key, 0x0C00A000 and 0x0C00A001 when there are two, so that
            // their textures can differ in width. The vector keeps the textures alive until after
            // Run.
            material.layers[i].textureKey = 0x0C00A000u + static_cast<std::uint32_t>(i);
            material.layers[i].alpha = 255;
            textures.push_back(std::make_unique<StoreTexture>(material.layers[i].textureKey, c.widths[i], 2));
        }
        owner.visual->materialTree = &materials.List(0, 1);
        Node& node = setup.kit.Place(vur::ziz::ExplicitList, 24, Node::Active, vur::ziz::NeverSeconds, &owner);
        PutTwinGauges(node.slotPanel);
        node.slotPanel.slots[1]->value = 1.0f;
        node.slotPanel.slots[33]->value = -1.0f;

        // Expected triangle counts: the first gauge whole with every layer; per layer of the second, the
        // clipped gauge for its width or the whole gauge.
        const D3DVIEWPORT9& viewport = setup.context->viewport;
        // Built from the context's own viewport, so that the geometry computed here matches what
        // the phase draws.
        const Node::SlotScreen screen{static_cast<float>(viewport.Width), static_cast<float>(viewport.Height),
                                      static_cast<std::int32_t>(viewport.X), static_cast<std::int32_t>(viewport.Y)};
        const Node::SlotGeometry first = Node::BuildSlotGeometry(screen, *node.slotPanel.slots[1], node.slotPanel);
        const Node::SlotGeometry second = Node::BuildSlotGeometry(screen, *node.slotPanel.slots[33], node.slotPanel);
        // At 1.0 and -1.0 only slot 33 yields a gauge to clip, and this has to hold before
        // second.gauge is used below.
        ASSERT_TRUE(second.hasGauge);
        ASSERT_FALSE(first.hasGauge);
        std::vector<std::uint64_t> expected;
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            expected.push_back(first.batches[0].positionIndices.size() / 3);
        for (const std::uint32_t width : c.widths) {
            // ClipTwinGauge gives no indices for a width below 2, and the whole batch is counted
            // instead. Three indices make a triangle, hence the division by 3.
            const Node::ClipMesh clip = Node::ClipTwinGauge(second.gauge, second.batches[0].colours, width);
            EXPECT_EQ(clip.indices.empty(), width < 2) << c.name;
            expected.push_back((clip.indices.empty() ? second.batches[0].positionIndices.size()
                                                     : clip.indices.size()) / 3);
        }

        setup.Run(vur::ziz::ExplicitList);
        std::vector<std::uint64_t> drawn;
        // The second argument of DrawPrimitiveUP is its primitive count, which can be compared
        // directly with the triangle counts worked out above.
        for (const TraceEntry& draw : Only(setup.fixture.Layer().Trace(), {Method::DrawPrimitiveUP}))
            drawn.push_back(draw.args.values[1]);
        // Both lists are sorted because the comparison is of triangle counts per draw, not of the
        // order in which gauges and layers are drawn.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected) << c.name;
        owner.visual->materialTree = nullptr;
    }
}

// An object sprite draws each of its shape's draws with its material: a gauge its background and its
// fill; shape -3 first fills the viewport with its tint, then its frame.
TEST(Dx9NodeScreenDraws, AnObjectSpriteDrawsItsShapesDrawsAndTheTintFirst) {
    // Image A is 1 in each case and image B varies. B = 0 makes a gauge with background and fill,
    // 2 draws; B = -3 gives the tint and the frame, also 2; B = -1 and B = -2 take a single draw.
    const struct {
        std::int32_t imageB;
        std::size_t draws;
    } cases[] = {{-1, 1}, {0, 2}, {-3, 2}, {-2, 1}};
    for (const auto& c : cases) {
        NodeDeviceSetup setup;
        ASSERT_NE(setup.context, nullptr);
        vur::ziz::GameObject& object = setup.kit.Builder().Object(0x1000 | 0x4000).Get();
        NodeMaterials materials;
        object.visual->materialTree = &materials.List(0, 2);
        Node& node = setup.kit.Place(vur::ziz::ExplicitList, 23);
        node.objectSprite = {{0.25f, 0.5f, 0.5f, 0.25f}, 0.5f, 0.5f, 1, c.imageB, &object};
        const std::uint32_t render = setup.context->flagWords.render;
        setup.Run(vur::ziz::ExplicitList);
        EXPECT_EQ(setup.DeviceDraws(), c.draws) << c.imageB;
        EXPECT_EQ(setup.context->flagWords.render, render);
        // Cleared while materials still exists, because setup is destroyed after it.
        object.visual->materialTree = nullptr;
    }
}

} // namespace
