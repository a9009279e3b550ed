// The post-process pass on the fake kit: the frame draws its scene into target 0 and the chain into the
// composed image, targets and descriptor sets are kept while the extent stays, the lookup uploads by
// version, the history is retired by serial and its valid flag follows the frames, and a refused chain
// fails the frame with one line and nothing submitted.
#include "FakeBackendFixture.h"

#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/PostProcess.h"
#include "support/CompositionKit.h"
#include "support/PostEffectsKit.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestSwapchain.h"

#include <cstring>
#include <functional>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace pp = Engine::Render::Vulkan::PostProcess;

namespace {

class PostProcessTest : public FakeBackendTest {
protected:
    void SetUp() override {
        FakeBackendTest::SetUp();
        ASSERT_TRUE(BringUp());
        extent_ = {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        startSubmits_ = kit.submits; // the dust bake's
    }
    void TearDown() override {
        DestroyTestSwapchain();
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // A frame of one triangle with the effects.
    bool SceneFrame(const PostEffects& effects) {
        return vk::RenderFrame(true, nullptr, {}, [&](Engine::Render::SceneFrame& scene) {
            OneTriangleScene(scene);
            scene.postParameters = effects.state;
        });
    }
    VkCommandBuffer Commands() const { return vk::Frames().slots[0].commandBuffer; }
    int DrawsWith(VkPipeline pipeline) const {
        int count = 0;
        for (const auto& draw : kit.draws)
            count += draw.pipeline == pipeline;
        return count;
    }

    VkExtent2D extent_{};
    int startSubmits_ = 0;
};

TEST_F(PostProcessTest, TheSceneGoesToTargetZeroAndTheChainIntoTheComposedImage) {
    PostEffects effects;
    effects.Brightness(0.6f, 0.5f, 0.5f).Bars(4.0f);
    ASSERT_TRUE(SceneFrame(effects));
    const pp::State& state = pp::Current();
    const pp::FrameRecord& record = state.records[0];
    ASSERT_TRUE(record.enabled);
    ASSERT_EQ(record.steps.size(), 2u);
    const VkImageView composed = vk::Display::Current().records[0].composed.attachmentView;
    // Opaque scene into target 0, brightness into target 1, present into the composed image.
    std::vector<VkImageView> views;
    for (const auto& rendering : kit.renderings)
        views.push_back(rendering.view);
    const auto at = [&](VkImageView view) {
        return std::find(views.begin(), views.end(), view) - views.begin();
    };
    EXPECT_LT(at(record.targets[0].attachmentView), at(record.targets[1].attachmentView));
    EXPECT_LT(at(record.targets[1].attachmentView), at(composed));
    EXPECT_EQ(DrawsWith(state.pipelines[pp::StageBrightness]), 1);
    EXPECT_EQ(DrawsWith(state.pipelines[pp::StagePresent]), 1);
    // Only the targets the chain names exist, at the record's extent.
    EXPECT_NE(record.targets[1].image, VK_NULL_HANDLE);
    EXPECT_EQ(record.targets[2].image, VK_NULL_HANDLE);
    EXPECT_EQ(record.targets[1].width, extent_.width);
    // The Present step's constants: bar height and the draw's size; half a texel of its source.
    pp::Parameters present;
    std::memcpy(&present, kit.pushConstants.back().data(), sizeof(present));
    EXPECT_EQ(present.target[2], 4.0f);
    EXPECT_EQ(present.target[0], static_cast<float>(extent_.width));
    EXPECT_FLOAT_EQ(present.region[2], 0.5f / static_cast<float>(extent_.width));

    // Without effects the scene is drawn straight into the composed image.
    kit.renderings.clear();
    ASSERT_TRUE(SceneFrame(PostEffects{}));
    EXPECT_FALSE(state.records[1].enabled);
    EXPECT_EQ(kit.renderings[0].view, vk::Display::Current().records[1].composed.attachmentView);
}

TEST_F(PostProcessTest, TargetsAndSetsStayWhileTheExtentStays) {
    PostEffects effects;
    effects.Brightness(0.5f, 0.5f, 0.5f).Bars(2.0f); // two steps: brightness into target 1, then Present
    const VkCommandBuffer commands = Commands();
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, effects.state, 1, 0));
    pp::FrameRecord& record = pp::Current().records[0];
    const VkImage target1 = record.targets[1].image;
    const std::size_t writes = kit.descriptorWrites.size();
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, effects.state, 2, 0));
    EXPECT_EQ(record.targets[1].image, target1);
    EXPECT_EQ(kit.descriptorWrites.size(), writes) << "unchanged views write no set";
    pp::ResizeTargets(record, extent_);
    EXPECT_EQ(record.targets[1].image, target1);

    // A new extent drops the targets and the cached views; the next preparation writes again.
    ASSERT_TRUE(pp::Prepare(commands, 0, {32, 24}, effects.state, 3, 0));
    EXPECT_EQ(record.targets[1].width, 32u);
    EXPECT_EQ(kit.descriptorWrites.size(), writes + 2) << "one write per step position";
}

TEST_F(PostProcessTest, TheLookupUploadsOnlyWhenItsVersionChanges) {
    PostEffects effects;
    effects.Lookup(
        1.0f, [](std::uint32_t g) { return g; }, 0);
    const VkCommandBuffer commands = Commands();
    pp::FrameRecord& record = pp::Current().records[0];
    EXPECT_EQ(record.lookupVersion, ~std::uint64_t{0});
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, effects.state, 1, 0));
    EXPECT_EQ(record.lookupVersion, 0u) << "a new record uploads whatever the version";
    const auto* table = static_cast<const std::uint32_t*>(record.lookup.allocation.mapped);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[200], 200u);
    effects.state.monochrome.table[200] = 7;
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, effects.state, 2, 0));
    EXPECT_EQ(table[200], 200u) << "the same version uploads nothing";
    effects.state.monochrome.changeCounter = 1;
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, effects.state, 3, 0));
    EXPECT_EQ(table[200], 7u);
}

TEST_F(PostProcessTest, HistoryIsSharedRetiredBySerialAndValidOnlyWhileFramesKeepIt) {
    const VkCommandBuffer commands = Commands();
    pp::State& state = pp::Current();
    PostEffects copy;
    copy.HistoryCopy().HistoryBlend(0, 0.5f);
    ASSERT_TRUE(pp::Prepare(commands, 0, extent_, copy.state, 5, 0));
    EXPECT_EQ(state.records[0].steps.size(), 2u) << "no blend before the history is valid";
    EXPECT_EQ(state.historySerial, 5u);
    pp::Record(commands, 0, vk::Display::Current().records[0].composed.attachmentView);
    EXPECT_TRUE(state.historyValid) << "the copy made it valid for the next frame";
    ASSERT_TRUE(pp::Prepare(commands, 1, extent_, copy.state, 6, 0));
    EXPECT_EQ(state.records[1].steps[0].stage, pp::StageHistoryBlend);
    EXPECT_EQ(state.records[1].steps[0].sources[1], pp::HistoryTarget);

    // A new extent retires the history with its last serial; it goes once that frame has completed.
    const VkImage old = state.history.image;
    ASSERT_TRUE(pp::Prepare(commands, 0, {32, 24}, copy.state, 7, 5));
    EXPECT_FALSE(state.historyValid);
    ASSERT_EQ(state.retired.size(), 1u);
    EXPECT_EQ(state.retired[0].target.image, old);
    EXPECT_EQ(state.retired[0].serial, 6u);
    ASSERT_TRUE(pp::Prepare(commands, 1, {32, 24}, copy.state, 8, 5));
    EXPECT_EQ(state.retired.size(), 1u);
    ASSERT_TRUE(pp::Prepare(commands, 1, {32, 24}, copy.state, 9, 6));
    EXPECT_TRUE(state.retired.empty());

    // A frame without history use, or without a scene, leaves it invalid.
    pp::Record(commands, 1, vk::Display::Current().records[1].composed.attachmentView);
    ASSERT_TRUE(state.historyValid);
    PostEffects bars;
    bars.Bars(2.0f);
    ASSERT_TRUE(pp::Prepare(commands, 0, {32, 24}, bars.state, 10, 6));
    EXPECT_FALSE(state.historyValid);
    state.historyValid = true;
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    EXPECT_FALSE(state.historyValid) << "a frame without a scene";
}

TEST_F(PostProcessTest, ARefusedChainFailsTheFrameWithOneLineAndNothingSubmitted) {
    PostEffects effects;
    effects.PinchGrid(extent_.width, extent_.height, 2, 0.5f);
    ASSERT_TRUE(SceneFrame(effects));
    EXPECT_EQ(kit.submits - startSubmits_, 1);
    EXPECT_EQ(DrawsWith(pp::Current().pipelines[pp::StagePinch]), 1);
    effects.state.pinchIndices[4] = static_cast<std::uint32_t>(effects.state.pinchVertices.size());
    EXPECT_FALSE(SceneFrame(effects));
    EXPECT_EQ(kit.submits - startSubmits_, 1);
    EXPECT_EQ(
        Lines(TakeLog(), "[error]"),
        std::vector<std::string>{"Vulkan: post-process chain refused: pinch index 4 is 9, not below the 9 "
                                 "pinch vertices"});
    EXPECT_FALSE(pp::Current().records[1].enabled) << "nothing is left for the recording";
    EXPECT_FALSE(pp::Prepare(Commands(), 2, extent_, effects.state, 1, 0))
        << "a frame index past the records";
}

TEST_F(PostProcessTest, PipelinesAreBoundOnlyWhenTheStageChanges) {
    const int start = kit.commands["BindPipeline"];
    ASSERT_TRUE(SceneFrame(PostEffects{}));
    const int plain = kit.commands["BindPipeline"] - start;
    PostEffects effects;
    effects.RadialBlur(1.0f).Bars(2.0f); // bars keep the Present step
    ASSERT_TRUE(SceneFrame(effects));
    EXPECT_EQ(DrawsWith(pp::Current().pipelines[pp::StageRadialBlur]), 4);
    EXPECT_EQ(kit.commands["BindPipeline"] - start - plain, plain + 2)
        << "one bind for the four radial steps, one for Present";
}

} // namespace
