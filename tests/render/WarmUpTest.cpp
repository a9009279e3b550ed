// The warm-up queue: tokens taken in order with destroyed objects skipped, budgeted Direct3D 9 slices on
// a scripted clock, the queue emptied when nothing can warm up, and the work collected per object.
#include "core/RendererSelection.h"
#include "render/WorldWarmUp.h"
#include "resources/textures/TextureStore.h"
#include "support/WarmUpKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::WarmUpKit;

std::uint64_t scriptedNow = 0;
std::uint64_t ScriptedClock() {
    scriptedNow += 600'000; // every reading 0.6 ms later
    return scriptedNow;
}

class WarmUpTest : public testing::Test {
protected:
    void SetUp() override {
        savedSelection = Selection();
        savedFlags = Flags();
        SetWarmUpClock(ScriptedClock);
        scriptedNow = 0;
    }
    void TearDown() override {
        SetWarmUpClock(nullptr);
        Selection() = savedSelection;
        Flags() = savedFlags;
    }
    static void Direct3D9(bool ready, bool up) {
        Selection().active = BackendDirect3D9;
        Flags().rendererReady = ready;
        Flags().direct3D9Up = up;
    }

    RendererSelection savedSelection;
    FrontEndFlags savedFlags;
};

TEST_F(WarmUpTest, Direct3D9SlicesStopAtTheBudgetAndBudgetZeroDrains) {
    WarmUpKit kit(5);
    Direct3D9(true, true);
    kit.Queue();
    ASSERT_EQ(QueuedWarmUpCount(), 5u);
    // The start reading, then one after each object: 0.6 ms, then 1.2 ms reaches the 1 ms budget.
    EXPECT_TRUE(WarmUpPipelines(1'000'000));
    EXPECT_EQ(QueuedWarmUpCount(), 3u);
    EXPECT_FALSE(WarmUpPipelines(0)) << "no limit: the queue is exhausted";
    EXPECT_EQ(QueuedWarmUpCount(), 0u);
    EXPECT_FALSE(WarmUpPipelines(1'000'000)) << "nothing to do";
}

TEST_F(WarmUpTest, DestroyedObjectsAreSkipped) {
    WarmUpKit kit(3);
    kit.Queue();
    kit.Destroy(0);
    kit.Destroy(2);
    EXPECT_EQ(TakeWarmUpObject(), &kit.Object(1));
    EXPECT_EQ(TakeWarmUpObject(), nullptr) << "the last queued object is gone";
    EXPECT_EQ(QueuedWarmUpCount(), 0u);
    QueueWarmUpToken(0);
    QueueWarmUpToken(3); // not a multiple of 4
    EXPECT_EQ(TakeWarmUpObject(), nullptr);
}

TEST_F(WarmUpTest, TheQueueEmptiesWhenNothingCanWarmUp) {
    WarmUpKit kit(2);
    struct Case {
        const char* what;
        bool ready;
        bool up;
    };
    for (const Case c : {Case{"renderer not ready", false, true}, Case{"Direct3D 9 not up", true, false}}) {
        Direct3D9(c.ready, c.up);
        kit.Queue();
        EXPECT_FALSE(WarmUpPipelines(0)) << c.what;
        EXPECT_EQ(QueuedWarmUpCount(), 0u) << c.what;
    }
}

TEST_F(WarmUpTest, EachObjectCollectsItsLayersAndGeometry) {
    WarmUpKit kit(3);
    kit.DropVisual(1);
    Engine::Resource::ListNode list; // a list whose entries are fewer than the group's index
    list.children = {&kit.MaterialOf()};
    kit.Object(2).visual->materialTree = &list;
    kit.Mesh().optimizedGeometry->subMeshes[0].material = 3;
    kit.Queue();
    const WarmUpWorkLists& work = WarmUpWork();

    ASSERT_TRUE(WarmUpSceneGeometry());
    ASSERT_EQ(work.layers.size(), 1u);
    EXPECT_NE(work.layers[0].texture.data, nullptr);
    EXPECT_EQ(work.layers[0].texture.width, 4u);
    ASSERT_EQ(work.geometries.size(), 1u);
    EXPECT_NE(work.geometries[0], nullptr);

    ASSERT_TRUE(WarmUpSceneGeometry()) << "an object without a visual is taken";
    EXPECT_TRUE(work.layers.empty());
    EXPECT_TRUE(work.geometries.empty());

    ASSERT_TRUE(WarmUpSceneGeometry());
    EXPECT_EQ(work.layers.size(), 1u) << "the list's last entry stands in";
    EXPECT_FALSE(WarmUpSceneGeometry());
    EXPECT_TRUE(work.layers.empty());
    kit.Object(2).visual->materialTree = &kit.MaterialOf();
}

} // namespace
