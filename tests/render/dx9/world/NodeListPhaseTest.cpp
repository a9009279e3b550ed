// The node phases of the Direct3D 9 world frame: which nodes are drawn, with which flags, and what the
// phase puts back.
#include "render/dx9/world/NodeListPhase.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/SortKeys.h"
#include "support/LayeredGeometryLog.h"
#include "support/NodeKit.h"
#include "support/SortedDrawBudgetScope.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::LayeredGeometryLog;
using Karnwick::Testing::NodeKit;
using Karnwick::Testing::SortedDrawBudgetScope;
using Node = vur::ziz::RenderManagerNode;
using vur::render::PcRenderContext;

// A renderer without a device, with a view frame and a 640 x 480 viewport.
struct NodePhaseRenderer {
    // The context keeps a pointer to this object's own view member, so an instance has to stay
    // where it was built while the context is in use.
    NodePhaseRenderer() {
        context->viewFrame = &view;
        context->viewport = {0, 0, 640, 480, 0.0f, 1.0f};
        // Bit 16 is set in this mask, and the flag test below expects the phase to drop it: the
        // render word seen in a draw is 0x0D22517F.
        context->flagWords.mask = 0x0D23517Fu;
    }
    std::size_t Run(NodeKit& kit, int list) {
        return RenderManagerNodeListPhase(context.get(), kit.World(), kit.List(list), list, &camera, 1.2f);
    }
    SortedDrawBudgetScope budget;
    std::unique_ptr<PcRenderContext> context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
};

// The returned count is compared with the logged draws. Bit 0 is set in four of the six flag
// values, 0x1, 0x9, 0x81 and 0x101, yet the count is 3, so bit 0 alone does not get a node drawn.
TEST(Dx9NodeListPhase, OnlyShownNodesThatAreNotSuppressedAreDrawn) {
    NodeKit kit;
    NodePhaseRenderer renderer;
    LayeredGeometryLog log;
    for (const std::uint16_t flags : {0x0, 0x1, 0x9, 0x81, 0x80, 0x101})
        kit.Place(vur::ziz::AutoList, 1, flags);
    EXPECT_EQ(renderer.Run(kit, vur::ziz::AutoList), 3u);
    ASSERT_EQ(log.draws.size(), 3u);
    EXPECT_EQ(log.draws[0].draw.renderFlags, NodePhaseFlags::Layered);
    EXPECT_EQ(renderer.Run(kit, vur::ziz::ExplicitList), 0u) << "an empty list";
    EXPECT_EQ(RenderManagerNodeListPhase(nullptr, kit.World(), kit.List(0), 0), 0u) << "no renderer";
}

// Saved 0x200 with node flags 0x1 in phase 0 loses 0x200 and gains 0x8, leaving 0x8; with node
// flags 0x7 it keeps 0x200 and gains 0x8 and 0x4, giving 0x20C. Phases 1 and 2 add 0x4 but not
// 0x8.
TEST(Dx9NodeListPhase, ThePhaseAndTheNodesFlagsChooseTheSceneFlags) {
    const struct Case {
        const char* name;
        int phase;
        std::uint16_t nodeFlags;
        std::uint32_t saved;
        std::uint32_t scene;
    } cases[] = {
        {"phase 0, bit 2 clear: 0x200 cleared", 0, 0x1, 0x200, 0x8},
        {"phase 0, bits 0 and 2: 0x200 added", 0, 0x5, 0x0, 0x208},
        {"phase 0, bits 0, 1 and 2: 0x4 added, 0x200 kept", 0, 0x7, 0x200, 0x20C},
        {"phase 2: 0x4", 2, 0x5, 0x200, 0x204},
        {"phase 1: 0x4 (bit 11 kept)", 1, 0x1, 0x800, 0x804},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeKit kit;
        NodePhaseRenderer renderer;
        LayeredGeometryLog log;
        kit.Place(c.phase, 1, c.nodeFlags);
        renderer.context->flagWords.scene = c.saved;
        // This word and the stack depth of 2 below differ from what the draw sees, the masked word
        // and depth 0, so the checks after Run can tell whether both were put back.
        renderer.context->flagWords.render = 0x1234;
        renderer.context->transformStack.top = 2;
        bool sortedDuring = true;
        // The flag words, the sorted-draw switch and the stack depth are sampled inside the draw,
        // because the phase restores them before Run returns.
        SetLayeredGeometryObserver([&](PcRenderContext* context, const LayeredGeometryDraw&) {
            log.draws.push_back({{}, context->flagWords.render, context->flagWords.scene});
            sortedDuring = Engine::Render::SortedDraws().enabled;
            EXPECT_EQ(context->transformStack.top, 0);
        });
        renderer.Run(kit, c.phase);
        ASSERT_EQ(log.draws.size(), 1u);
        EXPECT_EQ(log.draws[0].sceneFlagsNow, c.scene);
        EXPECT_EQ(log.draws[0].renderFlagsNow, 0x0D23517Fu & ~0x10000u) << "the mask without bit 16";
        EXPECT_EQ(sortedDuring, c.phase != 1) << "phase 1 admits no sorted draws";
        EXPECT_TRUE(Engine::Render::SortedDraws().enabled) << "and switches them back on";
        EXPECT_EQ(renderer.context->flagWords.scene, c.saved);
        EXPECT_EQ(renderer.context->flagWords.render, 0x1234u);
        EXPECT_EQ(renderer.context->transformStack.top, 2);
    }
}

TEST(Dx9NodeListPhase, ANodeRemovedWhileAnotherIsDrawnStaysAliveAndEndsTheWalk) {
    NodeKit kit;
    NodePhaseRenderer renderer;
    vur::ziz::NodeList& list = kit.List(vur::ziz::AutoList);
    for (int i = 0; i < 3; ++i)
        kit.Place(vur::ziz::AutoList, 1);
    // A weak pointer watches the node without keeping it alive; a shared one would hide whether
    // the walk holds it.
    std::weak_ptr<Node> removed = list[1];
    int draws = 0;
    bool aliveAfterRemoval = false;
    SetLayeredGeometryObserver([&](PcRenderContext*, const LayeredGeometryDraw&) {
        if (++draws == 1) {
            // The second of three nodes leaves the list during the first one's draw. The third
            // moves to index 1, but the walk stops at the removed node it was holding, so Run
            // returns 1 and the third is not drawn.
            list.erase(list.begin() + 1);
            aliveAfterRemoval = !removed.expired();
        }
    });
    EXPECT_EQ(renderer.Run(kit, vur::ziz::AutoList), 1u);
    // The observer captures locals of this test by reference, so it is removed before they go out
    // of scope.
    SetLayeredGeometryObserver({});
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(aliveAfterRemoval) << "the walk held the next node";
    EXPECT_TRUE(removed.expired()) << "and let it go";
}

TEST(Dx9NodeListPhase, TypesThatDrawNothingAndAFlareThatLeavesTheSortedLayerAtOne) {
    NodeKit kit;
    NodePhaseRenderer renderer;
    LayeredGeometryLog log;
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
    owner.bytes.projectedSize = 1;
    for (const std::uint8_t type : {3, 11, 14, 15, 16})
        kit.Place(vur::ziz::AutoList, type);
    FrameQueues& queues = WorldFrameQueues();
    // The queues are reached by reference and outlive this test, so the layer is saved here and
    // written back at the end.
    const std::int32_t savedLayer = queues.sortedLayer;
    // The result counts nodes, not draws: all five count although the log stays empty.
    EXPECT_EQ(renderer.Run(kit, vur::ziz::AutoList), 5u);
    EXPECT_TRUE(log.draws.empty());
    EXPECT_EQ(queues.sortedLayer, savedLayer);

    kit.Place(vur::ziz::AutoHighList, 4, Node::Active, vur::ziz::NeverSeconds, &owner);
    EXPECT_EQ(renderer.Run(kit, vur::ziz::AutoHighList), 1u);
    EXPECT_EQ(queues.sortedLayer, 1);
    for (const auto& draw : log.draws)
        EXPECT_EQ(draw.draw.renderFlags, NodePhaseFlags::Batches);
    queues.sortedLayer = savedLayer;
}

} // namespace
