// The third game's segment-chain pass on Direct3D 9: the ribbon of the chain that stepped last.
#include "render/dx9/world/SegmentChainPass.h"

#include "render/Material.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/Dx9Renderer.h"
#include "support/LayeredGeometryLog.h"
#include "support/RenderWorldKit.h"
#include "support/RewindFixtures.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

namespace S = Engine::World::SegmentChain;
using namespace Engine::Render::DX9;
using namespace Karnwick::Testing;
using vur::render::PcRenderContext;

// Only the first case meets every condition for a draw: a current chain, no playback and a mode
// other than rest. The others have to leave the context as it was.
TEST(Dx9SegmentChainPassTest, TheCurrentChainsRibbonIsDrawnOnceWithItsFadeAndCullingOff) {
    enum Chain { Current, NoneCurrent, PlayingBack, NoRibbon };
    const struct Case {
        const char* name;
        Chain chain;
        std::size_t draws;
    } cases[] = {
        {"the current chain", Current, 1},
        {"no current chain", NoneCurrent, 0},
        {"while the rewind plays back", PlayingBack, 0},
        {"a chain at rest has no ribbon", NoRibbon, 0},
    };
    // This word already has 0x10 set and 0x800 clear, so or-ing in 0x810 gives 0x0D22597F during
    // the draw. The scene word 0xC04 loses 0x400 and gains 0x2, which makes 0x806.
    constexpr std::uint32_t RenderFlags = 0x0D22517F;
    constexpr std::uint32_t SceneFlags = 0x400 | 0x800 | 0x4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentChainScope chainScope;
        WorldBuilder world(2);
        std::optional<RecorderScope> recorder;
        SegmentChainSection section;
        section.entries = SegmentEntries(9);
        section.rings = 4;
        SegmentChainKit kit(world, section);
        Engine::Render::Material material;
        material.layers.resize(1);
        kit.ShowRibbon(4, &material);
        kit.Chain().fadeLevel = 77;
        // The ribbon has already been shown by now, so it is the rest mode alone that keeps it
        // from being drawn.
        if (c.chain == NoRibbon)
            kit.Chain().mode = S::ModeRest;
        S::SetCurrentChain(c.chain == NoneCurrent ? nullptr : &kit.Chain());
        if (c.chain == PlayingBack) {
            // The recorder exists only in this case. Clock state 4 puts the rewind into playback,
            // and it is set back to 0 at the end of the iteration.
            recorder.emplace();
            recorder->Clock().state = 4;
        }

        auto context = std::make_unique<PcRenderContext>();
        Engine::World::ViewProjection view;
        context->viewFrame = &view;
        // The push below leaves an extra entry on the stack. A draw at x = 3 shows that the pass
        // goes back to this base transform first.
        view.baseWorld.SetTranslation({3, 0, 0});
        view.frameFlags[1] = 0;
        context->flagWords.render = RenderFlags;
        context->flagWords.scene = SceneFlags;
        // Only the address of this int matters, as a non-null current object that the pass has to
        // clear before it draws.
        int object = 0;
        context->worldFrame.currentObject = &object;
        PcRenderContext::PushTransform(context.get(), Engine::Math::Transform::Value::Identity(), {1, 0, 0});

        LayeredGeometryLog log;
        DrawSegmentChains(context.get());
        // Ends the test on a mismatch, so draws[0] exists whenever a draw is expected.
        ASSERT_EQ(log.draws.size(), c.draws);
        if (c.draws) {
            const LayeredGeometryLog::Draw& drawn = log.draws[0];
            EXPECT_EQ(drawn.renderFlagsNow, RenderFlags | 0x810u) << "culling off for the ribbon";
            EXPECT_EQ(drawn.draw.renderFlags, RenderFlags | 0x810u);
            EXPECT_EQ(drawn.sceneFlagsNow, (SceneFlags & ~0x400u) | 0x2u);
            EXPECT_EQ(drawn.currentObject, nullptr);
            EXPECT_EQ(drawn.world.Translation().x, 3.0f) << "the transform stack's base";
            EXPECT_EQ(drawn.draw.material, &material);
            EXPECT_EQ(drawn.draw.materialRequired, 1);
            EXPECT_EQ(drawn.draw.firstLayerAlphaEnabled, 1);
            EXPECT_EQ(drawn.draw.firstLayerAlpha, 77);
            EXPECT_EQ(drawn.draw.fog, nullptr);
            EXPECT_EQ(drawn.draw.transform, nullptr);
            EXPECT_NE(drawn.draw.positions, nullptr);
            EXPECT_NE(drawn.draw.second, nullptr);
            EXPECT_NE(drawn.draw.third, nullptr) << "the ribbon's colours";
            EXPECT_NE(drawn.draw.indices, nullptr);
            // Unlike the two flag words, the current object stays cleared after a draw.
            EXPECT_EQ(context->worldFrame.currentObject, nullptr);
        } else {
            EXPECT_EQ(context->worldFrame.currentObject, &object) << "nothing touched";
        }
        EXPECT_EQ(context->flagWords.render, RenderFlags);
        EXPECT_EQ(context->flagWords.scene, SceneFlags);
        // The restored scene word has bit 11 (0x800) set, so putting it back writes 1 here; a pass
        // that draws nothing leaves the 0 written above.
        EXPECT_EQ(view.frameFlags[1], c.draws ? 1 : 0) << "bit 11 mirrored when the words are put back";
        EXPECT_EQ(context->transformStack.top, c.draws ? 0u : 1u);
        if (recorder)
            recorder->Clock().state = 0;
        // The material is declared after the kit and so is destroyed before it; the graphic that
        // points to it is dropped first.
        kit.ForgetRibbonGraphic();
    }
}

TEST(Dx9SegmentChainPassTest, TheThirdGamesWorldFrameDrawsTheCurrentChainsRibbonOnce) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    CurrentChainScope chainScope;
    RenderWorldKit kit(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(9);
    section.rings = 4;
    SegmentChainKit chain(kit.Builder(), section);
    Engine::Render::Material material;
    material.layers.resize(1);
    chain.ShowRibbon(4, &material);
    S::SetCurrentChain(&chain.Chain());
    LayeredGeometryLog log;
    RenderWorldFrame(context);
    // A whole frame can log other draws as well. The ribbon is told apart by the address of its
    // material and by the first-layer alpha, which carries the chain's fade.
    const auto ribbons = std::count_if(log.draws.begin(), log.draws.end(), [&](const auto& d) {
        return d.draw.material == &material && d.draw.firstLayerAlphaEnabled;
    });
    EXPECT_EQ(ribbons, 1);
    // Has to come before the local material is destroyed, which happens ahead of the chain kit.
    chain.ForgetRibbonGraphic();
}

} // namespace
