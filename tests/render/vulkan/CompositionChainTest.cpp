// The composition chain on the fake kit: the scene lands in the innermost present stage and each stage
// writes into the next one out; the water list's checks and its descriptor set by needed size; heat
// patch checks; the glow's split points, targets and sets; the transparent ranges between them.
#include "FakeBackendFixture.h"

#include "render/vulkan/CompositionChain.h"
#include "render/vulkan/DeferredEffects.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/HeatShimmerPass.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/WaterPass.h"
#include "support/CompositionKit.h"
#include "support/PostEffectsKit.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestSwapchain.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;

namespace {

class CompositionChainTest : public FakeBackendTest {
protected:
    void SetUp() override {
        FakeBackendTest::SetUp();
        // Set before bring-up, which reads the adapter's limits. A water surface takes 192 bytes
        // of storage, so this range gives a boundary of 341 surfaces that the water test can reach
        // cheaply.
        kit.adapters[0].properties.limits.maxStorageBufferRange = 65536;
        // The heat patches' noise texture: two signed bytes a texel.
        kit.adapters[0].formats[VK_FORMAT_R8G8_SNORM] = {
            0,
            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
                VK_FORMAT_FEATURE_BLIT_DST_BIT,
            0};
        ASSERT_TRUE(BringUp());
        extent_ = {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        // The baseline that tests subtract, so that they count only the submissions of their own
        // frames.
        startSubmits_ = kit.submits; // the dust bake's
    }
    void TearDown() override {
        // The swapchain's objects belong to the device, so they go before the base teardown, and
        // the leak count comes last.
        DestroyTestSwapchain();
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // A frame of one triangle, then whatever the test adds.
    bool SceneFrame(const std::function<void(R::SceneFrame&)>& add) {
        return vk::RenderFrame(true, nullptr, {}, [&](R::SceneFrame& scene) {
            OneTriangleScene(scene);
            add(scene);
        });
    }
    // Views in the order the passes were recorded. Comparing the list therefore checks both the
    // targets and their sequence.
    std::vector<VkImageView> RenderedViews() const {
        std::vector<VkImageView> views;
        for (const auto& rendering : kit.renderings)
            views.push_back(rendering.view);
        return views;
    }

    VkExtent2D extent_{};
    int startSubmits_ = 0;
};

TEST_F(CompositionChainTest, EachStageWritesIntoTheNearestPresentStageOutward) {
    PostEffects effects;
    // An effect has to be in force for the post-process stage to take part in the chain.
    effects.Bars(2.0f);
    ASSERT_TRUE(SceneFrame([&](R::SceneFrame& scene) {
        AddWaterQuad(scene, -0.5f, -0.5f, 0.5f, 0.5f);
        AddHeatPatch(scene.screenEffects, 4, 4, 20, 20, 0.02f, scene.width, scene.height);
        scene.postParameters = effects.state;
    }));
    // The targets are looked up after the frame, because it may have created them for this scene.
    // The first frame uses slot 0 and the next one slot 1, so the second half of the test reads
    // index 1.
    const VkImageView water = vk::WaterPass::Current().slots[0].sceneCopy.attachmentView;
    const VkImageView coverage = vk::WaterPass::Current().slots[0].coverage.attachmentView;
    const VkImageView heat = vk::HeatShimmer::Current().slots[0].targets[0].attachmentView;
    const VkImageView post = vk::PostProcess::Current().records[0].targets[0].attachmentView;
    const VkImageView composed = vk::Display::Current().records[0].composed.attachmentView;
    // Opaque and transparent into the water's scene copy; coverage; scene copy and refraction into the
    // heat capture; heat copy and distortion into the post-process target; present into the composed image.
    const std::vector<VkImageView> expected = {water, water, coverage, heat, heat, post, post, composed};
    std::vector<VkImageView> views = RenderedViews();
    // Later renderings, beyond the composed image, are not this test's concern, so the list is cut
    // to the expected length. The size check comes first, since growing a shorter list would pad
    // it with null views.
    ASSERT_GE(views.size(), expected.size());
    views.resize(expected.size());
    EXPECT_EQ(views, expected);

    // Without water, heat and effects the scene goes straight into the composed image.
    kit.renderings.clear();
    ASSERT_TRUE(SceneFrame([](R::SceneFrame&) {}));
    EXPECT_EQ(kit.renderings.front().view, vk::Display::Current().records[1].composed.attachmentView);
    // A null target tells that the heat stage takes no part this frame, so what comes before it
    // writes one stage further out.
    EXPECT_EQ(vk::HeatShimmer::SceneTarget(1), nullptr);
}

TEST_F(CompositionChainTest, WaterListsAreCheckedBeforeAnythingIsUploaded) {
    struct Case {
        const char* name;
        std::function<void(R::SceneFrame&)> spoil;
        const char* fault; // empty: accepted
    };
    // The quad has 4 vertices and 6 indices. Starting at index 3 with a count of 6 ends at 9, past
    // the 6 available. Index value 4 is refused because the valid values are 0 to 3. A surface
    // must also cover at least one triangle and a multiple of three indices.
    const Case cases[] = {
        {"a good quad", [](R::SceneFrame&) {}, ""},
        {"index count 0", [](R::SceneFrame& f) { f.waterSurfaces[0].indexCount = 0; },
         "water surface 0 covers indices 0 to 0 of 6"},
        {"index count not whole triangles", [](R::SceneFrame& f) { f.waterSurfaces[0].indexCount = 4; },
         "water surface 0 covers indices 0 to 4 of 6"},
        {"range past the list", [](R::SceneFrame& f) { f.waterSurfaces[0].firstIndex = 3; },
         "water surface 0 covers indices 3 to 9 of 6"},
        {"an index at the vertex count", [](R::SceneFrame& f) { f.waterIndices[5] = 4; },
         "water index 5 is 4, past the 4 vertices"},
        {"no vertices", [](R::SceneFrame& f) { f.waterVertices.clear(); }, "0 water vertices"},
        {"no size", [](R::SceneFrame& f) { f.width = 0; }, "the frame has no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case, so that one spoilt list can't affect the next.
        R::SceneFrame frame;
        frame.width = 64;
        frame.height = 48;
        AddWaterQuad(frame, 0, 0, 1, 1);
        c.spoil(frame);
        EXPECT_EQ(vk::WaterPass::FindWaterFault(frame, 65536), c.fault);
    }

    // 65536 / 192 = 341 surfaces fit the storage range; 342 do not, and fail the frame with one line.
    R::SceneFrame many;
    many.width = 64;
    many.height = 48;
    AddWaterSurfaces(many, 341);
    EXPECT_EQ(vk::WaterPass::FindWaterFault(many, 65536), "");
    // The helper sets the number of surfaces and doesn't add to it: the same frame goes from 341
    // (65472 bytes) to 342 (65664 bytes).
    AddWaterSurfaces(many, 342);
    EXPECT_EQ(vk::WaterPass::FindWaterFault(many, 65536),
              "342 water surfaces pass the storage range of 65536 bytes");
    // The same boundary through a whole frame, where the limit comes from the adapter set up by
    // the fixture.
    EXPECT_TRUE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 341); }));
    EXPECT_FALSE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 342); }));
    EXPECT_EQ(Lines(TakeLog(), "[error]"),
              std::vector<std::string>{
                  "Vulkan: water refused: 342 water surfaces pass the storage range of 65536 bytes"});
    // One submission for the accepted frame and none for the refused one, so the fault is found
    // before the frame reaches the queue.
    EXPECT_EQ(kit.submits - startSubmits_, 1);
}

TEST_F(CompositionChainTest, MoreWaterSurfacesRewriteTheSetButKeepTheBufferWhileItFits) {
    // Frames alternate between two slots. These two fill slots 0 and 1, so the third frame comes
    // back to slot 0 and meets a set that has already been written.
    ASSERT_TRUE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 100); }));
    ASSERT_TRUE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 100); }));
    vk::WaterPass::FrameResources& slot = vk::WaterPass::Current().slots[0];
    const VkBuffer buffer = slot.objects.buffer;
    EXPECT_EQ(slot.writtenSize, 100u * 192u);
    const std::size_t writes = kit.descriptorWrites.size();
    ASSERT_TRUE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 100); }));
    EXPECT_EQ(kit.descriptorWrites.size(), writes) << "the same needed size writes nothing";
    // An empty frame uses up slot 1, so that the 101 surfaces land in slot 0 again, the one being
    // watched.
    ASSERT_TRUE(SceneFrame([](R::SceneFrame&) {}));
    ASSERT_TRUE(SceneFrame([](R::SceneFrame& scene) { AddWaterSurfaces(scene, 101); }));
    EXPECT_EQ(slot.objects.buffer, buffer);
    // The set is bound with the size the list needs, not the size of the buffer. Going from 19200
    // to 19392 bytes therefore rewrites it although the buffer stays the same.
    EXPECT_EQ(slot.writtenSize, 101u * 192u);
    EXPECT_EQ(kit.descriptorWrites.size(), writes + 2) << "both images of the set written again";
}

TEST_F(CompositionChainTest, HeatPatchesMustLieInTheirGridAndHaveAFiniteDistortion) {
    namespace FX = Engine::FX::ScreenEffects;
    struct Case {
        const char* name;
        std::function<void(FX::HeatShimmerList&)> spoil;
        const char* fault;
    };
    // A patch has 36 vertices, so two patches make 72 and the last valid start is 72 - 36 = 36. A
    // start of 37 would run one vertex over. A start of 73 lies beyond the list itself, where an
    // unsigned 72 - 73 would wrap round, so the check must not depend on that difference.
    const Case cases[] = {
        {"starting at count - 36", [](FX::HeatShimmerList& h) { h.ranges[1].firstVertex = 36; }, ""},
        {"starting at count - 35", [](FX::HeatShimmerList& h) { h.ranges[1].firstVertex = 37; },
         "heat patch 1 starts at vertex 37 of 72"},
        {"starting past the list", [](FX::HeatShimmerList& h) { h.ranges[0].firstVertex = 73; },
         "heat patch 0 starts at vertex 73 of 72"},
        {"NaN distortion", [](FX::HeatShimmerList& h) { h.ranges[0].strength = std::nanf(""); },
         "heat patch 0 has a distortion that is not finite"},
        {"a noise texture of type 0", [](FX::HeatShimmerList& h) { h.noise.blockClass = 0; },
         "the noise texture is of type 0, not 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FX::HeatShimmerList heat;
        AddHeatPatch(heat, 0, 0, 10, 10, 0.01f, 64, 48);
        AddHeatPatch(heat, 20, 20, 10, 10, 0.01f, 64, 48);
        c.spoil(heat);
        EXPECT_EQ(vk::HeatShimmer::FindHeatFault(heat, {64, 48}), c.fault);
    }
    // With a single patch 0 is the only valid start, as 1 + 36 passes the 36 vertices.
    EXPECT_FALSE(SceneFrame([](R::SceneFrame& scene) {
        AddHeatPatch(scene.screenEffects, 0, 0, 10, 10, 0.01f, scene.width, scene.height);
        scene.screenEffects.ranges[0].firstVertex = 1;
    }));
    EXPECT_EQ(
        Lines(TakeLog(), "[error]"),
        std::vector<std::string>{"Vulkan: heat shimmer refused: heat patch 0 starts at vertex 1 of 36"});
    EXPECT_EQ(kit.submits - startSubmits_, 0);
    // No heat frame has been accepted in this test so far, so the noise texture still has to be
    // uploaded. Without its format that upload fails, and the frame is refused instead of drawn
    // without noise.
    kit.adapters[0].formats.erase(VK_FORMAT_R8G8_SNORM);
    EXPECT_FALSE(SceneFrame([](R::SceneFrame& scene) {
        AddHeatPatch(scene.screenEffects, 0, 0, 10, 10, 0.01f, scene.width, scene.height);
    }));
    EXPECT_EQ(
        Lines(TakeLog(), "[error]"),
        std::vector<std::string>{"Vulkan: heat shimmer refused: the noise texture could not be uploaded"});

    // The grid's triangles.
    const auto grid = vk::HeatShimmer::GridIndices();
    EXPECT_EQ((std::vector<std::uint16_t>(grid.begin(), grid.begin() + 6)),
              (std::vector<std::uint16_t>{0, 6, 7, 0, 7, 1}));
    EXPECT_EQ((std::vector<std::uint16_t>(grid.end() - 6, grid.end())),
              (std::vector<std::uint16_t>{28, 34, 35, 28, 35, 29}));
}

TEST_F(CompositionChainTest, AHeatPassForAnSrgbFormatDrawsThroughItsLinearTargetAndPresents) {
    vk::DeviceContext& context = vk::Context();
    // The pass from bring-up has to be released first, because Create makes a new set of objects
    // in the same place.
    vk::HeatShimmer::Destroy(context);
    // Pipelines are recorded in the order of creation, so the three new ones are found from this
    // index on.
    const std::size_t before = kit.pipelines.size();
    ASSERT_TRUE(vk::HeatShimmer::Create(VK_FORMAT_B8G8R8A8_SRGB, 2));
    ASSERT_EQ(kit.pipelines.size(), before + 3);
    EXPECT_EQ(kit.pipelines[before].colorFormat, VK_FORMAT_B8G8R8A8_UNORM) << "copy into the linear target";
    EXPECT_EQ(kit.pipelines[before].srgbTarget, VK_FALSE);
    EXPECT_EQ(kit.pipelines[before + 1].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(kit.pipelines[before + 2].colorFormat, VK_FORMAT_B8G8R8A8_SRGB) << "present";
    EXPECT_EQ(kit.pipelines[before + 2].srgbTarget, VK_TRUE);

    Engine::FX::ScreenEffects::HeatShimmerList heat;
    AddHeatPatch(heat, 4, 4, 20, 20, 0.02f, extent_.width, extent_.height);
    const VkCommandBuffer commands = vk::Frames().slots[0].commandBuffer;
    // Prepare has to come before Record: it makes the targets for this extent and scene, and
    // Record draws into them.
    ASSERT_TRUE(vk::HeatShimmer::Prepare(context, commands, 0, extent_, heat, 1, 0));
    const vk::HeatShimmer::FrameResources& slot = vk::HeatShimmer::Current().slots[0];
    ASSERT_NE(slot.targets[1].image, VK_NULL_HANDLE) << "the linear target";
    // Cleared just before recording, so that the list holds this pass's renderings alone.
    kit.renderings.clear();
    const VkImageView next = vk::Display::Current().records[0].composed.attachmentView;
    vk::HeatShimmer::Record(context, commands, 0, next);
    // Three renderings, one more than in the chain test above: the first two stay in the linear
    // target, and the third carries the result to the next stage, whose sRGB format converts on
    // writing.
    EXPECT_EQ(RenderedViews(), (std::vector<VkImageView>{slot.targets[1].attachmentView,
                                                         slot.targets[1].attachmentView, next}));
}

TEST_F(CompositionChainTest, ASwapchainRebuildSizesEveryCompositionTarget) {
    ASSERT_TRUE(vk::ResizeCompositionTargets({32, 24}));
    for (const vk::PostProcess::FrameRecord& record : vk::PostProcess::Current().records) {
        for (std::uint32_t i = 0; i < vk::PostProcess::TargetCount; ++i) {
            EXPECT_NE(record.targets[i].image, VK_NULL_HANDLE) << i;
            // Post-process targets have sizes of their own by index, so the expected width comes
            // from the pass; the other passes checked here use the full extent for the target
            // examined.
            EXPECT_EQ(record.targets[i].width, vk::PostProcess::TargetExtent(i, {32, 24}).width) << i;
        }
    }
    EXPECT_EQ(vk::PostProcess::Current().history.width, 32u);
    // A newly made history image holds no earlier picture, so it must not be blended in until a
    // frame has filled it.
    EXPECT_FALSE(vk::PostProcess::Current().historyValid);
    for (const auto& slot : vk::DeferredEffects::Current().slots)
        EXPECT_EQ(slot.targets[0].height, 24u);
    for (const auto& slot : vk::WaterPass::Current().slots)
        EXPECT_EQ(slot.coverage.width, 32u);
    for (const auto& slot : vk::HeatShimmer::Current().slots)
        EXPECT_EQ(slot.targets[0].width, 32u);
    // The same extent again makes nothing new.
    const VkImage history = vk::PostProcess::Current().history.image;
    ASSERT_TRUE(vk::ResizeCompositionTargets({32, 24}));
    EXPECT_EQ(vk::PostProcess::Current().history.image, history);
}

TEST_F(CompositionChainTest, GlowSplitPointsTargetsAndSets) {
    // Returns a scene callback with the two points captured by value, since the callback is used
    // after this function has returned.
    const auto fill = [](std::uint32_t first, std::uint32_t second) {
        return [=](R::SceneFrame& scene) { MarkGlow(scene, first, second); };
    };
    // The scene has one item, so 0 and 1 are valid: the points are in order and the second doesn't
    // pass the list.
    ASSERT_TRUE(SceneFrame(fill(0, 1)));
    vk::DeferredEffects::FrameTargets& slot = vk::DeferredEffects::Current().slots[0];
    EXPECT_TRUE(slot.active);
    // The first target follows the scene's size, while the last one has a fixed width of 64. That
    // difference is what the resize checks below rely on.
    EXPECT_EQ(slot.targets[0].width, extent_.width);
    EXPECT_EQ(slot.targets[3].width, 64u);
    // Three downsamples and the composite into the composed image.
    EXPECT_EQ(kit.renderings[0].view, slot.targets[0].attachmentView);
    // The composed image must appear exactly once, so neither the scene nor a downsample has been
    // drawn straight into it.
    const std::vector<VkImageView> views = RenderedViews();
    EXPECT_EQ(
        std::count(views.begin(), views.end(), vk::Display::Current().records[0].composed.attachmentView), 1)
        << "the composite";

    // The same size re-creates and writes nothing; a new scene size re-creates target 0 alone.
    vk::DeviceContext& context = vk::Context();
    const std::size_t writes = kit.descriptorWrites.size();
    const VkImage small = slot.targets[1].image;
    ASSERT_TRUE(vk::DeferredEffects::ResizeTargets(context, slot, extent_));
    EXPECT_EQ(kit.descriptorWrites.size(), writes);
    ASSERT_TRUE(vk::DeferredEffects::ResizeTargets(context, slot, {32, 24}));
    // An unchanged handle shows that the smaller target survived the new scene size. The sets are
    // nevertheless written again together, not just the one that reads the replaced target.
    EXPECT_EQ(slot.targets[1].image, small);
    EXPECT_EQ(slot.targets[0].width, 32u);
    EXPECT_EQ(kit.descriptorWrites.size(), writes + 4) << "all four sets";

    // Split points out of order, or past the list, fail the frame with one line.
    EXPECT_FALSE(SceneFrame(fill(1, 0)));
    EXPECT_FALSE(SceneFrame(fill(0, 2)));
    EXPECT_EQ(
        Lines(TakeLog(), "[error]"),
        (std::vector<std::string>{"Vulkan: deferred effects refused: split points 1 and 0 of 1 items",
                                  "Vulkan: deferred effects refused: split points 0 and 2 of 1 items"}));
    // Without the request nothing of the glow runs.
    kit.renderings.clear();
    ASSERT_TRUE(SceneFrame([](R::SceneFrame&) {}));
    // This frame runs in slot 1, so that slot's flag is the one to look at; slot 0 was used by the
    // first glow frame.
    EXPECT_FALSE(vk::DeferredEffects::Current().slots[1].active);
}

TEST_F(CompositionChainTest, TransparentItemsSplitAroundTheGlowAndTheScreenItems) {
    struct Case {
        const char* name;
        std::uint32_t first, second, third, fourth, lead;
        bool glow;
        vk::TransparentSplits expected;
    };
    constexpr std::uint32_t none = R::NoScenePosition;
    // Among 10 items, absent markers fall back to 10. With the glow, the bounds 1, 2, 5, 7, 10
    // give the ranges 1 to 2, 2 to 5, 5 to 7 and 7 to 10. Without it the 5 becomes 7, so items 2
    // to 6 stay in one range and the next is empty. A lead of 40 is cut to 10, and the later
    // bounds, which may not lie before it, are 10 as well.
    const Case cases[] = {
        {"no markers", none, 0, none, none, 0, false, {0, 10, 10, 10, 10}},
        {"screen items from 8", none, 0, none, 8, 0, false, {0, 8, 8, 8, 8}},
        {"glow 2 to 5, post copies to 7", 2, 5, 7, none, 1, true, {1, 2, 5, 7, 10}},
        {"the second marker ignored without the glow", 2, 5, 7, none, 1, false, {1, 2, 7, 7, 10}},
        {"lead past the list", none, 0, none, none, 40, false, {10, 10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R::SceneFrame frame;
        // The split depends on the number of items and the markers, so default items are enough.
        frame.items.resize(10);
        frame.firstEffectItem = c.first;
        frame.endEffectItem = c.second;
        frame.endPostSourceItem = c.third;
        frame.firstScreenItem = c.fourth;
        frame.leadingItemCount = c.lead;
        const vk::TransparentSplits s = vk::SplitTransparentItems(frame, c.glow);
        EXPECT_EQ(s.lead, c.expected.lead);
        EXPECT_EQ(s.m1, c.expected.m1);
        EXPECT_EQ(s.m2, c.expected.m2);
        EXPECT_EQ(s.m3, c.expected.m3);
        EXPECT_EQ(s.m4, c.expected.m4);
    }
}

} // namespace
