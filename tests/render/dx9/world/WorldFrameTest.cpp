#include "render/dx9/world/WorldFrame.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/RenderWorldKit.h"
#include "world/containers/WorldSession.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::RenderWorldKit;
using vur::render::PcRenderContext;

// The frame's journal while it draws once.
std::vector<std::string> JournalOfOneFrame(PcRenderContext* context) {
    std::vector<std::string> journal;
    vur::render::SetStepJournal(&journal);
    RenderWorldFrame(context);
    vur::render::SetStepJournal(nullptr);
    return journal;
}

std::vector<std::string> Landmarks(const std::vector<std::string>& journal) {
    static const std::vector<std::string> kept = {"clear",
                                                  "camera",
                                                  "main pass",
                                                  "object shadow projection",
                                                  "optimised meshes",
                                                  "node phase 0",
                                                  "deferred replay",
                                                  "trails",
                                                  "sorted",
                                                  "segment chains",
                                                  "node phase 2",
                                                  "queued geometry",
                                                  "modifiers",
                                                  "water",
                                                  "screen effects",
                                                  "node phase 1",
                                                  "deferred end",
                                                  "rift vortex screen",
                                                  "shadow maps",
                                                  "world camera",
                                                  "frame context"};
    std::vector<std::string> out;
    for (const std::string& step : journal)
        if (std::find(kept.begin(), kept.end(), step) != kept.end())
            out.push_back(step);
    return out;
}

TEST(Dx9WorldFrameTest, PassOrderByGame) {
    const std::vector<std::string> head = {"clear", "camera", "main pass"};
    const std::vector<std::string> middle = {"optimised meshes", "node phase 0", "deferred replay"};
    const std::vector<std::string> effects = {"node phase 2", "queued geometry", "modifiers", "water",
                                              "screen effects"};
    const std::vector<std::string> tail = {"node phase 1", "deferred end", "rift vortex screen"};
    struct Case {
        int game;
        std::vector<std::string> shadows, late, afterEffects, maps;
    };
    const Case cases[] = {
        {0, {"object shadow projection"}, {"trails", "sorted"}, {}, {}},
        {1, {}, {"trails", "sorted"}, {}, {"shadow maps"}},
        {2, {}, {"sorted", "trails", "segment chains"}, {"object shadow projection"}, {}},
    };
    for (const Case& c : cases) {
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        RenderWorldKit kit(c.game);
        kit.DrawnObject(0, 10, 0);
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.shadows.begin(), c.shadows.end());
        expected.insert(expected.end(), middle.begin(), middle.end());
        expected.insert(expected.end(), c.late.begin(), c.late.end());
        expected.insert(expected.end(), effects.begin(), effects.end());
        expected.insert(expected.end(), c.afterEffects.begin(), c.afterEffects.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        expected.insert(expected.end(), c.maps.begin(), c.maps.end());
        expected.insert(expected.end(), {"world camera", "frame context"});
        const std::vector<std::string> journal = JournalOfOneFrame(context);
        EXPECT_EQ(Landmarks(journal), expected) << "game " << c.game;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "object draw"), 1) << "game " << c.game;
        EXPECT_EQ(context->worldFrame.visionState[3], 0) << "the late phase ends with the frame";
        EXPECT_EQ(context->worldFrame.thirdGame, c.game == 2 ? 1 : 0);
    }
}

TEST(Dx9WorldFrameTest, WithoutAWorldTheFrameOnlyClears) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    vur::ziz::WorldContainer* saved = Engine::World::Session().viewWorld;
    Engine::World::Session().viewWorld = nullptr;
    const std::uint32_t cleared = context->clearedWorldFrames;
    fixture.Layer().Recorder().ClearTrace();
    const std::vector<std::string> journal = JournalOfOneFrame(context);
    Engine::World::Session().viewWorld = saved;
    EXPECT_EQ(journal, (std::vector<std::string>{"frame target", "clear", "frame context"}));
    EXPECT_EQ(context->clearedWorldFrames, cleared + 1);
    using Method = Engine::Render::DX9::D3D9::Method;
    const auto clears = Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::Clear});
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        clears,
        {Karnwick::Testing::Call(Method::Clear, 0u, nullptr,
                                 D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0u, 1.0f, 0u)}));
}

TEST(Dx9WorldFrameTest, LightsCameraAndFogOfTheWorld) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    RenderWorldKit kit(1);
    kit.Lights(250)
        .Camera({5, 6, 7})
        .ViewFog({1, {}, 0x00FF0000u, 10.0f, 30.0f, 0.5f})
        .Node(vur::ziz::ExplicitList);
    const bool fogWas = Engine::Config::CurrentSettings().video.fogEnabled;
    Engine::Config::CurrentSettings().video.fogEnabled = true;
    RenderWorldFrame(context);
    Engine::Config::CurrentSettings().video.fogEnabled = fogWas;

    // The first 200 lights in gathering order.
    const BoundedList& lights = context->boundedLists[2];
    ASSERT_EQ(lights.items.size(), 200u);
    EXPECT_EQ(lights.items.front(), kit.World().lightList[0].object);
    EXPECT_EQ(lights.items.back(), kit.World().lightList[199].object);
    // The world's camera stays, and node phase 1's fixed camera is gone.
    EXPECT_EQ(context->worldFrameRecords.camera[3][0], 5.0f);
    EXPECT_EQ(context->worldFrameRecords.camera[3][2], 7.0f);
    EXPECT_EQ(context->viewFrame->frame.position[1], -6.0f);
    EXPECT_EQ(context->flagWords.scene & (SceneFlag::FixedCamera | SceneFlag::OptimizedMeshes), 0u);
    EXPECT_EQ(context->viewFrame->frameFlags[1], 0);
    // The view's fog: colour to ARGB, c24 = (start, end, amount, 1 / (end - start)).
    EXPECT_EQ(context->worldFrameRecords.currentFog.colour, 0x000000FFu);
    EXPECT_EQ(context->vertexShaders.constants[24], (Float4{10.0f, 30.0f, 0.5f, 0.05f}));
    // The queues start empty with their reserves.
    EXPECT_GE(WorldFrameQueues().optimizedMeshes.capacity(), FrameQueues::OptimizedMeshReserve);
    EXPECT_GE(WorldFrameQueues().effectGeometry.capacity(), FrameQueues::EffectGeometryReserve);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(WorldFrameQueues().optimizedMeshes.data()) % 32, 0u);
}

} // namespace
