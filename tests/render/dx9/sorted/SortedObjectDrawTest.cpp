// A translucent object in the world frame: the main pass defers it, the sorted pass draws it.
#include "render/dx9/sorted/SortedDrawList.h"

#include "render/ObjectVisual.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "support/MeshObjectKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

TEST(Dx9SortedObjectDrawTest, ADeferredTranslucentObjectIsDrawnByTheSortedPassNotTheMainPass) {
    {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Material().renderFlags = 0x43;
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        ASSERT_EQ(WorldFrameQueues().sorted.size(), 1u);
        EXPECT_TRUE(setup.Draws().empty()) << "deferred, not drawn in the main pass";
        const std::uint32_t scene = setup.context->flagWords.scene;
        DrawSortedList(setup.frame->Context());
        EXPECT_EQ(setup.Draws().size(), 1u);
        EXPECT_TRUE(WorldFrameQueues().sorted.empty());
        EXPECT_EQ(setup.context->flagWords.scene, scene);
    }
}

} // namespace
