// The rift vortex on the fake kit: the storm's divisor, the capture ring's choice around frames in
// flight and the retained picture, an inactive rift recording nothing, a refused block failing the frame
// with one line, and the ring retired when the extent changes.
#include "FakeBackendFixture.h"

#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/RiftVortex.h"
#include "support/CompositionKit.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestSwapchain.h"

#include <cmath>
#include <functional>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace rv = Engine::Render::Vulkan::RiftVortex;
namespace R = Engine::Render;

namespace {

// Drives the rift vortex first as plain functions over numbers, then through whole frames on the
// fake driver. The frame cases fill the rift block through Frame and read back the module's state
// and the recorded draws. That state has two frame slots used in turn and one ring of capture
// targets shared by both, so results depend on how many frames ran before. A retaining frame pins
// its ring slot, and later swirl frames must capture elsewhere. The storm cases here fit height /
// 540 rounded up, with 2 as the least: 1081 gives 3, and 1 still gives 2.
TEST(RiftVortexTest, StormDivisorFollowsTheHeight) {
    struct Case {
        std::uint32_t height, divisor;
    } const cases[] = {{540, 2}, {1080, 2}, {1081, 3}, {1200, 3}, {1620, 3}, {2160, 4}, {1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(rv::StormDivisor(c.height), c.divisor) << c.height;
    EXPECT_EQ(rv::StormExtent({1920, 1080}).width, 960u);
    EXPECT_EQ(rv::StormExtent({1920, 1080}).height, 540u);
    // Height 1200 gives divisor 3, and 1921 / 3 = 640.33 becomes 641, so the last partial column
    // is still covered.
    EXPECT_EQ(rv::StormExtent({1921, 1200}).width, 641u) << "rounded up";
}

// The first slot that is not retained and whose serial is at or below the completed one is chosen.
// With serials 5, 6, 4 and 4 completed only slot 2 qualifies; if that slot is retained the answer
// is -1, and once 5 completes slot 0 is free again.
TEST(RiftVortexTest, TheCaptureRingSkipsTheRetainedSlotAndSlotsInFlight) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> serials;
        std::int32_t retained;
        std::uint64_t completed;
        std::int32_t expected;
    } const cases[] = {
        {"all free", {0, 0, 0}, -1, 0, 0},
        {"the retained slot is skipped", {0, 0, 0}, 0, 0, 1},
        {"two frames in flight", {5, 6, 4}, -1, 4, 2},
        {"retained and two in flight", {5, 6, 4}, 2, 4, -1},
        {"a completed frame's slot again", {5, 6, 4}, 2, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<rv::CaptureSlot> ring(c.serials.size());
        for (std::size_t i = 0; i < ring.size(); ++i)
            ring[i].serial = c.serials[i];
        EXPECT_EQ(rv::ChooseCaptureSlot(ring, c.retained, c.completed), c.expected);
    }
}

class RiftVortexFrameTest : public FakeBackendTest {
protected:
    void SetUp() override {
        FakeBackendTest::SetUp();
        ASSERT_TRUE(BringUp());
        extent_ = {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
    }
    // The swapchain goes before the base fixture takes the device down, and the count of live
    // objects comes last, so anything the rift module failed to release shows up here.
    void TearDown() override {
        DestroyTestSwapchain();
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // The block is changed after the triangle scene is built, so the case's values are the ones
    // the backend checks. A refused block comes back as false.
    bool Frame(const std::function<void(R::RiftBlock&)>& set) {
        return vk::RenderFrame(true, nullptr, {}, [&](R::SceneFrame& scene) {
            OneTriangleScene(scene);
            set(scene.rift);
        });
    }
    // Counts the recorded draws whose pipeline is one of the rift's own, which leaves out the
    // triangle and the other passes.
    int RiftDraws() const {
        int count = 0;
        for (const auto& draw : kit.draws)
            count +=
                std::count(rv::Current().pipelines.begin(), rv::Current().pipelines.end(), draw.pipeline);
        return count;
    }

    VkExtent2D extent_{};
};

TEST_F(RiftVortexFrameTest, AnInactiveRiftRecordsNothing) {
    ASSERT_TRUE(Frame([](R::RiftBlock&) {}));
    EXPECT_EQ(RiftDraws(), 0);
    EXPECT_EQ(rv::SceneTarget(0), nullptr);
    EXPECT_EQ(rv::Current().frames[0].capture, -1);
    EXPECT_EQ(rv::Current().frames[0].retained, -1);
    for (const rv::CaptureSlot& slot : rv::Current().ring)
        EXPECT_EQ(slot.target.image, VK_NULL_HANDLE) << "no capture target is made";

    // An active rift draws storm, tunnel and motes, with no capture unless it swirls or retains.
    ASSERT_TRUE(Frame([&](R::RiftBlock& rift) { ActiveRift(rift, extent_.width, extent_.height); }));
    EXPECT_EQ(RiftDraws(), 3);
    // The second frame uses slot 1. Its storm is half the width rounded up, which holds while the
    // test window needs divisor 2.
    EXPECT_EQ(rv::Current().frames[1].stormExtent.width, (extent_.width + 1) / 2);
    EXPECT_EQ(rv::SceneTarget(1), nullptr);
}

TEST_F(RiftVortexFrameTest, ARetainedCaptureIsReadByLaterSwirlsAndNoCaptureHitsAFrameInFlight) {
    ASSERT_TRUE(Frame([](R::RiftBlock& rift) { rift.retain = 1; }));
    const rv::State& state = rv::Current();
    // Copied by value, because the state reference follows the later frames and the loop must
    // compare with the slot chosen here.
    const std::int32_t retained = state.retained;
    ASSERT_GE(retained, 0);
    EXPECT_EQ(state.frames[0].capture, retained)
        << "the retaining frame's capture becomes the retained picture";
    // The composite of a retaining frame shows the live picture (Retain); the display pass copies it.
    EXPECT_EQ(kit.draws.back().pipeline, state.pipelines[rv::PipelineRetain]);

    std::int32_t previous = state.frames[0].capture;
    // Seven swirls over three slots: one stays retained, so the captures must alternate between
    // the other two. A ring of two would leave no slot different from both the retained and the
    // previous one.
    for (int frame = 1; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(Frame([&](R::RiftBlock& rift) {
            rift.swirl = 1;
            rift.progress = 0.5f;
        }));
        const rv::FrameState& slot = state.frames[frame % 2];
        EXPECT_EQ(slot.retained, retained);
        EXPECT_NE(slot.capture, retained);
        EXPECT_NE(slot.capture, previous) << "the previous frame may still be in flight";
        previous = slot.capture;
        EXPECT_EQ(kit.draws.back().pipeline, state.pipelines[rv::PipelineSwirl]);
    }
    EXPECT_EQ(state.ring.size(), 3u);
}

TEST_F(RiftVortexFrameTest, ARefusedBlockFailsTheFrameAndANewExtentRetiresTheRing) {
    EXPECT_FALSE(Frame([](R::RiftBlock& rift) {
        rift.swirl = 1;
        rift.progress = std::nanf("");
    }));
    EXPECT_EQ(Lines(TakeLog(), "[error]"),
              std::vector<std::string>{"Vulkan: rift refused: a value of the rift block is not finite"});

    ASSERT_TRUE(Frame([](R::RiftBlock& rift) { rift.retain = 1; }));
    ASSERT_FALSE(rv::Current().ring.empty());
    const std::size_t made =
        std::count_if(rv::Current().ring.begin(), rv::Current().ring.end(),
                      [](const rv::CaptureSlot& s) { return s.target.image != VK_NULL_HANDLE; });
    // A slot gets its image only when it is chosen, so one retaining frame makes one target, and
    // just one can be retired below.
    EXPECT_EQ(made, 1u);
    const VkCommandBuffer commands = vk::Frames().slots[0].commandBuffer;
    R::RiftBlock retain;
    retain.retain = 1;
    // The new extent replaces the ring while the completed serial is only 30, so the old capture
    // is kept in the retired list.
    ASSERT_TRUE(rv::Prepare(vk::Context(), commands, 0, {32, 24}, retain, 1.0f, 40, 30));
    EXPECT_EQ(rv::Current().retired.size(), 1u) << "the old capture waits for its frame";
    EXPECT_EQ(rv::Current().ringExtent.width, 32u);
    // With the same extent nothing more is retired, and the completed serial 40 now lets the
    // waiting capture go.
    ASSERT_TRUE(rv::Prepare(vk::Context(), commands, 0, {32, 24}, retain, 1.0f, 41, 40));
    EXPECT_TRUE(rv::Current().retired.empty());
}

} // namespace
