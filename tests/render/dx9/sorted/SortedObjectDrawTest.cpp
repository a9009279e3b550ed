// A translucent object in the world frame: the main pass defers it, the sorted pass draws it.
#include "render/dx9/sorted/SortedDrawList.h"

#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/MeshObjectKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

// Draw files the object in the queue that WorldFrameQueues() gives out and DrawSortedList takes it
// from there, so counting the draws before and after that call shows which pass made them.
TEST(Dx9SortedObjectDrawTest, ADeferredTranslucentObjectIsDrawnByTheSortedPassNotTheMainPass) {
    {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        // This is the next test's opaque value 0x3 with bit 0x40 added; that bit is what turns a
        // main-pass draw into a deferred one.
        kit.Material().renderFlags = 0x43;
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        ASSERT_EQ(WorldFrameQueues().sorted.size(), 1u);
        EXPECT_TRUE(setup.Draws().empty()) << "deferred, not drawn in the main pass";
        // Read after the deferral, so the comparison below covers DrawSortedList alone, which must
        // leave the scene flags as it found them.
        const std::uint32_t scene = setup.context->flagWords.scene;
        DrawSortedList(setup.frame->Context());
        EXPECT_EQ(setup.Draws().size(), 1u);
        EXPECT_TRUE(WorldFrameQueues().sorted.empty());
        EXPECT_EQ(setup.context->flagWords.scene, scene);
    }
}

TEST(Dx9SortedObjectDrawTest, TheWorldFramesSortedStepDrawsTheTranslucentObject) {
    const struct Case {
        const char* name;
        std::uint32_t materialFlags;
        bool afterSorted;
    } cases[] = {{"translucent: drawn by the sorted step", 0x43, true},
                 {"opaque: by the main pass", 0x3, false}};
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    // video refers to the current settings themselves, so the two effects switched off in the loop
    // would stay off for later tests without this copy.
    const Engine::Config::VideoSettings savedVideo = video;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        // No screen effect draws into the frame; the captured scene's copy back is not the object's.
        video.smartBlurEnabled = false;
        video.brightnessEffectEnabled = false;
        MeshObjectKit kit(setup.world, {0, -10, 0}); // ahead of the camera, which looks along -y
        kit.Material().renderFlags = c.materialFlags;
        std::vector<std::string> journal;
        vur::render::SetStepJournal(&journal);
        RenderWorldFrame(setup.context);
        // The journal is local to this iteration; detaching it here keeps the recorder from
        // holding a pointer to a destroyed vector.
        vur::render::SetStepJournal(nullptr);
        const auto sceneCopy =
            Karnwick::Testing::Call(Engine::Render::DX9::D3D9::Method::DrawPrimitiveUP, D3DPT_TRIANGLESTRIP,
                                    2u, Karnwick::Testing::AnyArg, 28u);
        const auto draws = setup.Draws();
        // One draw is expected in both cases, so an object drawn by the main pass and again by the
        // sorted step fails here.
        EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                                [&](const auto& d) { return !Karnwick::Testing::Matches(d, sceneCopy); }),
                  1);
        const auto sorted = std::find(journal.begin(), journal.end(), "sorted");
        // Without a "sorted" entry the next search would start at the end and find nothing, which
        // the opaque case would take for a pass.
        ASSERT_NE(sorted, journal.end());
        const bool drawnAfter = std::find(sorted, journal.end(), "object draw") != journal.end();
        EXPECT_EQ(drawnAfter, c.afterSorted);
        EXPECT_TRUE(WorldFrameQueues().sorted.empty());
    }
    video = savedVideo;
}

} // namespace
