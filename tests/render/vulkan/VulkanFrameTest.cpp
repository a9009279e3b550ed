// The Vulkan frame on the fake kit: start-up's frame and pass objects, the pass pipelines per format,
// every skip and failure of a frame, frame slots and serials, the UI and display passes' recording, the
// F12 capture and its delivery, the movie pass, the warm-up and shutdown from any state.
#include "FakeBackendFixture.h"

#include "render/GammaRamp.h"
#include "render/Screenshot.h"
#include "render/WarmUpQueue.h"
#include "render/vulkan/DebugPass.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/UIPass.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestSwapchain.h"
#include "support/TextureSources.h"
#include "support/UiFrameBuilder.h"
#include "support/WarmUpKit.h"

#include <algorithm>
#include <cstring>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
using Engine::Render::ScreenshotImage;

namespace {

// KeepScreenshot is a free function handed over as the receiver, so what it collects has to live
// at namespace scope rather than in the fixture. SetUp empties the list so that counts such as
// savedScreenshots.size() start at zero in each test.
std::vector<ScreenshotImage> savedScreenshots;
void KeepScreenshot(const ScreenshotImage& image) {
    savedScreenshots.push_back(image);
}

// SetUp and TearDown bracket each test with a screenshot receiver of its own and a leak check.
// Tests call Start for a device with a swapchain, or BringUp alone when they vary start-up itself,
// and then drive Frame and read back what the fake kit recorded.
class VulkanFrameTest : public FakeBackendTest {
protected:
    void SetUp() override {
        FakeBackendTest::SetUp();
        savedScreenshots.clear();
        // The receiver is process-wide state, so the one it replaces is kept and put back in
        // TearDown.
        previousReceiver_ = Engine::Render::SetScreenshotReceiver(KeepScreenshot);
    }
    void TearDown() override {
        // The request flag outlives a test: the device-lost test ends with it still true. Left
        // set, it would make the next test's first frame record a capture nobody asked for.
        Engine::Render::ScreenshotRequested() = false;
        Engine::Render::SetScreenshotReceiver(previousReceiver_);
        FakeBackendTest::TearDown();
        // Many tests end with the device still up, so the count of live objects means something
        // only after the base class has torn down. The kit's description names what leaked.
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // Bring-up and a swapchain of the window's size.
    void Start() {
        // An ASSERT that fails in here returns from Start alone, not from the test that called it.
        // Tests that change the adapter or the window size do so before this call, since bring-up
        // and the swapchain read them.
        ASSERT_TRUE(BringUp());
        ASSERT_TRUE(BuildTestSwapchain(
            {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
        kit.submits = 0; // the rift's dust bake at bring-up is not a frame
    }
    // The UI filler comes first here because it is the argument tests pass most, while RenderFrame
    // takes movie, UI, scene. With no arguments the frame has an empty UI, no movie and no scene
    // filler, and still clears and presents.
    bool Frame(const Engine::Render::UIFrameBuilder& ui = {},
               const Engine::Movies::MovieFrame* movie = nullptr,
               const Engine::Render::SceneFrameBuilder& scene = {}) {
        return vk::RenderFrame(true, movie, ui, scene);
    }
    // Counts over the kit's list of created pipelines, which only grows: pipelines replaced by a
    // later CreatePassPipelines stay in it. The result is therefore the number made with that
    // colour format since the kit was set up, not the number alive.
    int PipelinesNamed(VkFormat format) const {
        int count = 0;
        for (const auto& pipeline : kit.pipelines)
            count += pipeline.colorFormat == format;
        return count;
    }

    Engine::Render::ScreenshotReceiver previousReceiver_ = nullptr;
};

TEST_F(VulkanFrameTest, StartUpMakesSlotsWarmUpObjectsAndThePassPipelines) {
    // An sRGB surface makes the swapchain format differ from the UNORM format the passes render,
    // so the checks below can tell which of the two a pipeline was made for.
    kit.adapters[0].surfaceFormats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    ASSERT_TRUE(BringUp());
    const vk::FrameState& frames = vk::Frames();
    for (const vk::FrameSlot& slot : frames.slots) {
        EXPECT_NE(slot.commandPool, VK_NULL_HANDLE);
        EXPECT_NE(slot.commandBuffer, VK_NULL_HANDLE);
        EXPECT_NE(slot.acquireSemaphore, VK_NULL_HANDLE);
        // The kit maps a fence's handle to its signalled state. A frame waits on its slot's fence
        // before recording, so a slot that has never submitted needs a signalled fence or its
        // first wait would not end.
        EXPECT_TRUE(kit.fences.at(reinterpret_cast<std::uintptr_t>(slot.fence)))
            << "slot fences start signalled";
    }
    // The warm-up fence is the opposite case: a slice submits first, then waits, then resets the
    // fence, so it has to start unsignalled or the first wait would return before the uploads are
    // done.
    EXPECT_FALSE(kit.fences.at(reinterpret_cast<std::uintptr_t>(frames.warmUpFence)));
    EXPECT_NE(frames.warmUpCommandBuffer, VK_NULL_HANDLE);
    // The reported format is the swapchain's, sRGB included, and not the UNORM format the passes
    // use. CreatePassPipelines is given the same kind of value further down.
    EXPECT_EQ(vk::PassPipelineFormat(), VK_FORMAT_B8G8R8A8_SRGB);

    // The passes render UNORM targets; only the display pass writes (and encodes for) the sRGB swapchain.
    // Order: the shadow casters' depth pipeline (made with the scene, whatever the format), the object
    // shadow and shadow mask captures (static, scene geometry), then movie, the four opaque pipelines
    // and the lightmap pipeline, the 104 transparent pipelines (52 forward, then 52 per-pixel: 51
    // blends, then depth only), the 17 halo blends and the halo occlusion pipeline, the object shadow
    // and shadow mask receivers, water (coverage, scene copy, refraction), glow (clear mask, downsample,
    // composite), the 19 post-process stages, heat shimmer (copy, distortion, present), the rift (storm,
    // tunnel, motes, swirl, retain), UI, debug triangles and lines, display.
    ASSERT_EQ(kit.pipelines.size(), 174u);
    // Running sums of the list above give the indices: 0 depth, 1-4 captures, 5 movie, 6-9 opaque,
    // 10 lightmap, 11-114 transparent, 115-131 halo blends, 132 halo occlusion, 133-136 receivers,
    // 137-139 water, 140-142 glow, 143-161 post-process, 162-164 heat, 165-169 rift, 170 UI,
    // 171-172 debug, 173 display. A pipeline added in the middle shifts the later indices here and
    // the skip counts of the failure table below.
    EXPECT_EQ(kit.pipelines[0].colorFormat, VK_FORMAT_UNDEFINED) << "depth only";
    EXPECT_EQ(kit.pipelines[0].vertexStride, 64u);
    // In order: object shadow static and scene geometry, then shadow mask static and scene
    // geometry. Scene geometry has the 64-byte vertex both times. The receivers at 133-136 repeat
    // the order and strides, but blend into the pass format, where the captures write unblended
    // into formats of their own.
    const std::uint32_t captureStrides[4] = {20, 64, 12, 64};
    for (int capture = 0; capture < 4; ++capture) {
        EXPECT_EQ(kit.pipelines[1 + capture].colorFormat,
                  capture < 2 ? VK_FORMAT_R16_SFLOAT : VK_FORMAT_R5G6B5_UNORM_PACK16);
        EXPECT_EQ(kit.pipelines[1 + capture].vertexStride, captureStrides[capture]);
        EXPECT_FALSE(kit.pipelines[1 + capture].blend);
        EXPECT_EQ(kit.pipelines[133 + capture].colorFormat, VK_FORMAT_B8G8R8A8_UNORM) << "receiver";
        EXPECT_EQ(kit.pipelines[133 + capture].vertexStride, captureStrides[capture]);
        EXPECT_TRUE(kit.pipelines[133 + capture].blend);
    }
    EXPECT_EQ(kit.pipelines[5].topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP); // movie
    EXPECT_EQ(kit.pipelines[5].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    // The loop covers indices 6 to 132, with scene + 5 as the index. Scene 1-4 are the opaque
    // pipelines, 5 the lightmap, 6-109 the transparent ones and 110-127 the halo rows, which gives
    // the offsets 6 and 110 below.
    for (int scene = 1; scene <= 127; ++scene) {
        const int transparent = scene - 6;
        const int haloRow = scene - 110;
        // Per-pixel pipelines read a 44-byte vertex instead of the 64-byte one. They are the last
        // two opaque pipelines (indices 8 and 9) and the second transparent set (63 to 114). The
        // haloRow test keeps the halo rows out, since their transparent value is above 52 too.
        const bool perPixel = scene == 3 || scene == 4 || (transparent >= 52 && haloRow < 0);
        // Position in a set of 52: 0 to 50 are three groups of 17 blend modes and 51 is depth
        // only, so inSet % 17 is the blend mode. Index 28 has transparent 17 and inSet 17, hence
        // mode 0 and no blending; index 61 has inSet 50, mode 16, and blends. For the opaque rows
        // the value is negative, which is why the transparent >= 0 test comes before it is used.
        const int inSet = transparent % 52;
        EXPECT_EQ(kit.pipelines[scene + 5].vertexStride, perPixel ? 44u : 64u) << scene;
        EXPECT_EQ(kit.pipelines[scene + 5].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
        // The lightmap pipeline blends, every transparent one but blend mode 0 and depth only, and every
        // halo row but 0 and the occlusion pipeline.
        const bool blends = haloRow >= 0 ? haloRow > 0 && haloRow < 17
                                         : scene == 5 || (transparent >= 0 && inSet < 51 && inSet % 17 != 0);
        EXPECT_EQ(kit.pipelines[scene + 5].blend, blends) << scene;
    }
    // Coverage is written to a single-channel target of its own, so this format stays the same
    // whatever the swapchain offers; the count after the format change below depends on that.
    EXPECT_EQ(kit.pipelines[137].colorFormat, VK_FORMAT_R8_UNORM); // water coverage
    EXPECT_EQ(kit.pipelines[137].vertexStride, 24u);
    // A stride of 0 means that no vertex buffer is read. The copy between coverage and refraction
    // needs no geometry, while its two neighbours draw the 24-byte water vertex.
    EXPECT_EQ(kit.pipelines[138].vertexStride, 0u); // scene copy
    EXPECT_EQ(kit.pipelines[139].vertexStride, 24u);
    for (int glow = 140; glow <= 142; ++glow) {
        EXPECT_EQ(kit.pipelines[glow].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
        EXPECT_FALSE(kit.pipelines[glow].blend);
    }
    for (int stage = 0; stage < 19; ++stage) {
        const auto& pipeline = kit.pipelines[143 + stage];
        EXPECT_EQ(pipeline.colorFormat, VK_FORMAT_B8G8R8A8_UNORM) << stage;
        EXPECT_EQ(pipeline.srgbTarget, VK_FALSE) << stage;
        EXPECT_FALSE(pipeline.blend) << stage;
        // Stages 16 and 17 (indices 159 and 160) draw real geometry from 16-byte vertices, and 17
        // draws it as lines. The other stages, among them the copy at 143 and the present at 161,
        // have no vertex input.
        EXPECT_EQ(pipeline.vertexStride, stage == 16 || stage == 17 ? 16u : 0u) << stage;
        EXPECT_EQ(pipeline.topology,
                  stage == 17 ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST)
            << stage;
    }
    EXPECT_FALSE(kit.pipelines[162].blend); // heat copy
    EXPECT_TRUE(kit.pipelines[163].blend);  // heat distortion
    EXPECT_EQ(kit.pipelines[163].vertexStride, 36u);
    EXPECT_EQ(kit.pipelines[164].colorFormat, VK_FORMAT_B8G8R8A8_UNORM) << "the pass format, not the swapchain's";
    // The storm has a float target independent of the pass format, while the retain step at 169
    // writes the pass format again.
    EXPECT_EQ(kit.pipelines[165].colorFormat, VK_FORMAT_R16G16B16A16_SFLOAT); // rift storm
    EXPECT_TRUE(kit.pipelines[167].blend);                                  // rift motes
    EXPECT_EQ(kit.pipelines[169].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);    // rift retain
    EXPECT_EQ(kit.pipelines[170].vertexStride, 20u);                        // UI
    EXPECT_TRUE(kit.pipelines[170].blend);
    EXPECT_EQ(kit.pipelines[170].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(kit.pipelines[170].srgbTarget, VK_FALSE);
    for (int debug : {171, 172}) {
        EXPECT_EQ(kit.pipelines[debug].vertexStride, 16u);
        EXPECT_TRUE(kit.pipelines[debug].blend);
        EXPECT_EQ(kit.pipelines[debug].colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    }
    EXPECT_EQ(kit.pipelines[171].topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(kit.pipelines[172].topology, VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
    EXPECT_EQ(kit.pipelines[173].colorFormat, VK_FORMAT_B8G8R8A8_SRGB); // display
    // srgbTarget is the constant that tells the display shader to decode before the hardware
    // encodes, so it has to agree with the format the pipeline renders to. The UI pipeline at 170
    // draws into a UNORM target and has it off.
    EXPECT_EQ(kit.pipelines[173].srgbTarget, VK_TRUE);
    EXPECT_FALSE(kit.pipelines[173].blend);
    // Water, glow, post-process, heat and rift make two modules for each of their 33 pipelines, 66
    // in all, and the dust bake adds one compute module. The 22 are the 16 made before water and
    // two each for UI, debug and display: 89 together. The vkCreateShaderModule skip counts of the
    // next test follow this order, for instance 82 for the bake and 83-84 for the UI.
    EXPECT_EQ(kit.Calls("vkCreateShaderModule"), 22 + 2 * (3 + 3 + 19 + 3 + 5) + 1);
    EXPECT_EQ(kit.submits, 1) << "the dust bake";
    EXPECT_FALSE(vk::PipelineCache().cacheDirty) << "the build saves the pipeline cache";

    // An sRGB/UNORM twin rebuilds only the display pass; an unrelated format rebuilds all.
    EXPECT_TRUE(vk::CreatePassPipelines(VK_FORMAT_B8G8R8A8_SRGB));
    // The format is the one already in use, so the call succeeds without making anything.
    EXPECT_EQ(kit.pipelines.size(), 174u);
    EXPECT_TRUE(vk::CreatePassPipelines(VK_FORMAT_B8G8R8A8_UNORM));
    // One more pipeline, the display pass's at index 174, because the passes render UNORM for both
    // twins. The new one has srgbTarget off, as the swapchain no longer encodes.
    EXPECT_EQ(kit.pipelines.size(), 175u);
    EXPECT_EQ(kit.pipelines[174].srgbTarget, VK_FALSE);
    EXPECT_TRUE(vk::CreatePassPipelines(VK_FORMAT_R8G8B8A8_UNORM));
    // The depth pipeline and the four captures do not depend on the format and are not made again,
    // so 174 - 5 = 169 are added to the 175. Two of the 169, water coverage and the rift storm,
    // keep formats of their own, which leaves the 167 counted below.
    EXPECT_EQ(kit.pipelines.size(), 175u + 174u - 5u);
    EXPECT_EQ(PipelinesNamed(VK_FORMAT_R8G8B8A8_UNORM), 167)
        << "all but the depth, capture, water coverage and storm pipelines";
}

// Each start-up step's failure logs its label; shutdown then leaves nothing behind.
TEST_F(VulkanFrameTest, StartUpFailuresLogTheirStepAndLeaveNothing) {
    // The failure is injected after skip calls of function have succeeded, counted from the moment
    // Fail is called. line is the exact error text expected; the number in brackets is the
    // VkResult, -1 for out of host memory.
    struct Case {
        const char* function;
        int skip;
        const char* line;
    };
    // The skip counts run over the whole bring-up, not over one pass. With two frame slots,
    // command pools 0 and 1 belong to the slots and pool 2 to the warm-up. For
    // vkCreateGraphicsPipelines the skip count equals the pipeline's index in the previous test: 6
    // is the first opaque pipeline, 173 the display. A new object made early in start-up moves the
    // counts of its function for the steps after it.
    const Case cases[] = {
        {"vkCreateCommandPool", 0, "Vulkan: create frame command pool failed (-1)"},
        {"vkAllocateCommandBuffers", 1, "Vulkan: allocate frame commands failed (-1)"},
        {"vkCreateSemaphore", 1, "Vulkan: create acquire semaphore failed (-1)"},
        {"vkCreateFence", 0, "Vulkan: create frame fence failed (-1)"},
        {"vkCreateCommandPool", 2, "Vulkan: create warm-up command pool failed (-1)"},
        {"vkAllocateCommandBuffers", 2, "Vulkan: allocate warm-up commands failed (-1)"},
        {"vkCreateFence", 2, "Vulkan: create warm-up fence failed (-1)"},
        {"vkGetPhysicalDeviceSurfaceFormatsKHR", 1, "Vulkan: select surface format failed (-1)"},
        {"vkCreatePipelineLayout", 0, "Vulkan: create billboard pipeline layout failed (-1)"},
        {"vkCreateComputePipelines", 0, "Vulkan: Billboards failed (-1)"},
        {"vkAllocateDescriptorSets", 1, "Vulkan: allocate billboard descriptor failed (-1)"},
        {"vkCreateSampler", 36, "Vulkan: create shadow comparison sampler failed (-1)"},
        {"vkAllocateDescriptorSets", 3, "Vulkan: allocate shadow receiver failed (-1)"},
        {"vkCreatePipelineLayout", 1, "Vulkan: create shadow pipeline layout failed (-1)"},
        {"vkCreateShaderModule", 2, "Vulkan: create shadow fragment shader failed (-1)"},
        {"vkCreateGraphicsPipelines", 0, "Vulkan: ShadowPass/Depth failed (-1)"},
        {"vkCreatePipelineLayout", 2, "Vulkan: create scene pipeline layout failed (-1)"},
        {"vkCreateShaderModule", 4, "Vulkan: create forward fragment shader failed (-1)"},
        {"vkAllocateDescriptorSets", 4, "Vulkan: allocate scene lighting descriptor failed (-1)"},
        {"vkAllocateDescriptorSets", 7, "Vulkan: allocate skin palette descriptor failed (-1)"},
        {"vkCreatePipelineLayout", 5, "Vulkan: create movie pipeline layout failed (-1)"},
        {"vkCreateShaderModule", 6, "Vulkan: create tangent lighting fragment shader failed (-1)"},
        {"vkCreateShaderModule", 16, "Vulkan: create water vertex shader failed (-1)"},
        {"vkCreateShaderModule", 23, "Vulkan: create deferredeffects fragment shader failed (-1)"},
        {"vkCreateShaderModule", 28, "Vulkan: create postprocess vertex shader failed (-1)"},
        {"vkCreateShaderModule", 29, "Vulkan: create postprocess fragment shader failed (-1)"},
        {"vkCreateShaderModule", 67, "Vulkan: create heat shimmer fragment shader failed (-1)"},
        {"vkCreateShaderModule", 73, "Vulkan: create rift vortex fragment shader failed (-1)"},
        {"vkCreateShaderModule", 82, "Vulkan: create rift dust bake shader failed (-1)"},
        {"vkCreateShaderModule", 84, "Vulkan: create UI fragment shader failed (-1)"},
        {"vkCreateGraphicsPipelines", 6, "Vulkan: OpaquePass/RGB failed (-1)"},
        {"vkCreateGraphicsPipelines", 9, "Vulkan: OpaquePass/PerPixel/RGBA failed (-1)"},
        {"vkCreateGraphicsPipelines", 10, "Vulkan: LightmapPass failed (-1)"},
        {"vkCreateGraphicsPipelines", 11, "Vulkan: TransparentPass/RGB/0 failed (-1)"},
        {"vkCreateGraphicsPipelines", 61, "Vulkan: TransparentPass/Alpha/16 failed (-1)"},
        {"vkCreateGraphicsPipelines", 62, "Vulkan: TransparentPass/MaskedDepth failed (-1)"},
        {"vkCreateGraphicsPipelines", 113, "Vulkan: TransparentPass/PerPixel/Alpha/16 failed (-1)"},
        {"vkCreateGraphicsPipelines", 137, "Vulkan: WaterPass/Coverage failed (-1)"},
        {"vkCreateGraphicsPipelines", 139, "Vulkan: WaterPass/Refraction failed (-1)"},
        {"vkCreateGraphicsPipelines", 140, "Vulkan: DeferredEffects/ClearMask failed (-1)"},
        {"vkCreateGraphicsPipelines", 142, "Vulkan: DeferredEffects/Composite failed (-1)"},
        {"vkCreateGraphicsPipelines", 143, "Vulkan: PostProcess/Copy failed (-1)"},
        {"vkCreateGraphicsPipelines", 159, "Vulkan: PostProcess/Pinch failed (-1)"},
        {"vkCreateGraphicsPipelines", 161, "Vulkan: PostProcess/Present failed (-1)"},
        {"vkCreateGraphicsPipelines", 162, "Vulkan: HeatShimmer/Copy failed (-1)"},
        {"vkCreateGraphicsPipelines", 164, "Vulkan: HeatShimmer/Present failed (-1)"},
        {"vkCreateGraphicsPipelines", 165, "Vulkan: RiftVortex/Storm failed (-1)"},
        {"vkCreateGraphicsPipelines", 169, "Vulkan: RiftVortex/Retain failed (-1)"},
        {"vkCreateComputePipelines", 1, "Vulkan: RiftVortex/DustBake failed (-1)"},
        {"vkQueueSubmit2", 0, "Vulkan: submit rift bake failed (-1)"},
        {"vkCreatePipelineLayout", 14, "Vulkan: create debug pipeline layout failed (-1)"},
        {"vkCreateShaderModule", 85, "Vulkan: create debug vertex shader failed (-1)"},
        {"vkCreateShaderModule", 86, "Vulkan: create debug fragment shader failed (-1)"},
        {"vkCreateGraphicsPipelines", 171, "Vulkan: DebugPass triangles failed (-1)"},
        {"vkCreateGraphicsPipelines", 172, "Vulkan: DebugPass lines failed (-1)"},
        {"vkCreateGraphicsPipelines", 173, "Vulkan: Display/Calibration failed (-1)"},
        {"vkAllocateDescriptorSets", 19, "Vulkan: allocate water descriptor failed (-1)"},
        {"vkAllocateDescriptorSets", 21, "Vulkan: allocate FX descriptors failed (-1)"},
        {"vkAllocateDescriptorSets", 23, "Vulkan: allocate postprocess descriptors failed (-1)"},
        {"vkAllocateDescriptorSets", 27, "Vulkan: allocate heat descriptors failed (-1)"},
        {"vkCreateDescriptorPool", 6, "Vulkan: create water descriptor pool failed (-1)"},
        {"vkCreateDescriptorPool", 7, "Vulkan: create FX descriptor pool failed (-1)"},
        {"vkCreateDescriptorPool", 8, "Vulkan: create postprocess descriptor pool failed (-1)"},
        {"vkCreateDescriptorPool", 9, "Vulkan: create heat descriptor pool failed (-1)"},
        {"vkAllocateDescriptorSets", 29, "Vulkan: allocate rift tunnel descriptor failed (-1)"},
        {"vkAllocateDescriptorSets", 32, "Vulkan: allocate rift bake set failed (-1)"},
        {"vkAllocateDescriptorSets", 33, "Vulkan: allocate display descriptor failed (-1)"},
    // shadow and shadow mask captures (static, scene geometry), then movie, the four opaque pipelines
    // blends, then depth only), the 17 halo blends and the halo occlusion pipeline, the object shadow
    // and shadow mask receivers, UI, debug triangles and lines, display.
        {"vkCreatePipelineLayout", 3, "Vulkan: create object shadow pipeline layout failed (-1)"},
        {"vkCreatePipelineLayout", 4, "Vulkan: create shadow mask pipeline layout failed (-1)"},
        {"vkCreateShaderModule", 7, "Vulkan: create object shadow vertex shader failed (-1)"},
        {"vkCreateShaderModule", 9, "Vulkan: create object shadow fragment shader failed (-1)"},
        {"vkCreateShaderModule", 13, "Vulkan: create shadow mask shader failed (-1)"},
        {"vkCreateGraphicsPipelines", 1, "Vulkan: ObjectShadowPass/Capture failed (-1)"},
        {"vkCreateGraphicsPipelines", 4, "Vulkan: ShadowMaskPass/Capture/SceneGeometry failed (-1)"},
        {"vkCreateQueryPool", 1, "Vulkan: create halo queries failed (-1)"},
        {"vkCreateGraphicsPipelines", 115, "Vulkan: HaloPass/0 failed (-1)"},
        {"vkCreateGraphicsPipelines", 132, "Vulkan: HaloPass/Occlusion failed (-1)"},
        {"vkCreateGraphicsPipelines", 133, "Vulkan: ObjectShadowPass/Receiver failed (-1)"},
        {"vkCreateGraphicsPipelines", 136, "Vulkan: ShadowMaskPass/Receiver/SceneGeometry failed (-1)"},
        {"vkAllocateDescriptorSets", 8, "Vulkan: allocate object shadow constants failed (-1)"},
        {"vkAllocateDescriptorSets", 9, "Vulkan: allocate object shadow sampler failed (-1)"},
        {"vkAllocateDescriptorSets", 15, "Vulkan: allocate shadow mask constants failed (-1)"},
        {"vkCreateSampler", 73, "Vulkan: create object shadow sampler failed (-1)"},
        {"vkCreateSampler", 74, "Vulkan: create shadow mask sampler failed (-1)"},
        {"vkCreateImage", 5, "Vulkan: create object shadow depth failed (-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The count of 1 makes only that one call fail, so calls made after it while start-up
        // unwinds behave normally and cannot blur the result.
        kit.Fail(c.function, VK_ERROR_OUT_OF_HOST_MEMORY, c.skip, 1);
        EXPECT_FALSE(BringUp());
        const std::vector<std::string> errors = TakeLines("[error]");
        // The label only has to be among the errors, since a failing step may be followed by lines
        // from its callers.
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.line), errors.end()) << ::testing::PrintToString(errors);
        // Shutdown meets a different half-built state in each case. It runs inside the loop
        // because the next case brings the backend up again, and a leftover would then be blamed
        // on the wrong step.
        vk::Shutdown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
        // The kit counts Vulkan objects, while this is the backend's own record of memory ranges
        // handed out. A range could stay booked although its buffer or image is gone, so both are
        // checked.
        EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
    }
}

TEST_F(VulkanFrameTest, UiFrameIsRecordedClearedFirstSubmittedAndPresented) {
    Start();
    // One texel in B, G, R, A byte order: blue and green 0, red and alpha 255.
    const std::vector<std::uint8_t> red = {0, 0, 255, 255};
    const vk::TextureSource texture = TextureSourceOf(red, 1, 1, 1, vk::PixelB8G8R8A8);
    ASSERT_TRUE(
        Frame(UiFiller({{texture, 0.0f, 0.0f, 0.5f, 0.5f}, {{}, 0.5f, 0.5f, 1.0f, 1.0f, 0x80FFFFFF}})));
    // One quad has a texture and the other has none and a half-transparent white, so they cannot
    // share a batch. Both still go out in a single submission and a single present.
    EXPECT_EQ(kit.submits, 1);
    EXPECT_EQ(kit.presents, 1);
    const vk::FrameState& frames = vk::Frames();
    // Serials start at 1, so a slot serial of 0 means that the slot was never submitted.
    // frameIndex already names the slot of the next frame.
    EXPECT_EQ(frames.submittedSerial, 1u);
    EXPECT_EQ(frames.slots[0].serial, 1u);
    EXPECT_EQ(frames.frameIndex, 1u);
    EXPECT_EQ(frames.ui.width, 64u);
    EXPECT_EQ(frames.ui.height, 48u);

    // The UI clears the composed image to opaque black and draws its two commands; with the identity
    // ramp the display pass copies the composed image into the acquired swapchain image, whole.
    ASSERT_EQ(kit.renderings.size(), 1u);
    // Display keeps one record per frame slot, each with its own composed image. The first frame
    // uses slot 0 and so record 0.
    const vk::ColorTarget& composed = vk::Display::Current().records[0].composed;
    EXPECT_EQ(kit.renderings[0].view, composed.attachmentView);
    EXPECT_EQ(kit.renderings[0].load, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(kit.renderings[0].clear.float32[3], 1.0f);
    ASSERT_EQ(kit.draws.size(), 2u);
    EXPECT_EQ(kit.draws[0].vertexCount, 6u);
    // A quad is two triangles without an index buffer, six vertices, so the second quad starts at
    // vertex 6 of the same buffer. The descriptor sets differ because each draw binds its own
    // texture.
    EXPECT_EQ(kit.draws[1].firstVertex, 6u);
    EXPECT_NE(kit.draws[0].set, kit.draws[1].set);
    ASSERT_EQ(kit.imageCopies.size(), 1u);
    ASSERT_FALSE(kit.barriers.empty());
    // Which image was acquired is not reported directly. The last barrier of a frame is the
    // transition to present, so its image is taken as the acquired one and then checked against
    // the swapchain's images.
    const VkImage swapchainImage = kit.barriers.back().image; // the acquired one
    const auto& images = vk::CurrentPresentation().images;
    EXPECT_TRUE(std::any_of(images.begin(), images.end(),
                            [&](const vk::PresentationImage& image) { return image.image == swapchainImage; }));
    EXPECT_EQ(kit.imageCopies[0].source, composed.image);
    EXPECT_EQ(kit.imageCopies[0].target, swapchainImage);
    EXPECT_EQ(kit.imageCopies[0].region.extent.width, 64u);
    EXPECT_EQ(kit.imageCopies[0].region.extent.height, 48u);
    EXPECT_EQ(kit.imageCopies[0].region.extent.depth, 1u);
    EXPECT_EQ(kit.imageCopies[0].region.dstSubresource.layerCount, 1u);
    // The swapchain image goes from undefined to transfer target after the acquisition, and to present
    // after the copy; nothing renders into it.
    std::vector<VkImageMemoryBarrier2> swapchainBarriers;
    for (const VkImageMemoryBarrier2& barrier : kit.barriers)
        if (barrier.image == swapchainImage)
            swapchainBarriers.push_back(barrier);
    ASSERT_EQ(swapchainBarriers.size(), 2u);
    // Starting from undefined drops the image's old content. That costs nothing, because the copy
    // covers the whole 64 x 48 extent.
    EXPECT_EQ(swapchainBarriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(swapchainBarriers[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The acquire semaphore orders this transition only if the barrier's source stage is among the
    // stages the submission waits at. With another stage the layout change could begin while the
    // presentation engine still reads the image.
    EXPECT_EQ(swapchainBarriers[0].srcStageMask, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT);
    EXPECT_EQ(swapchainBarriers[1].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The copy's writes have to be made available before the image changes to the present layout,
    // hence transfer write as the source access.
    EXPECT_EQ(swapchainBarriers[1].srcAccessMask, VK_ACCESS_2_TRANSFER_WRITE_BIT);
    EXPECT_EQ(kit.barriers.back().newLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);

    // The second frame uses the other slot; the third the first again, after its fence.
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(frames.submittedSerial, 3u);
    // Frame 3 reuses slot 0 and waits for its fence, which proves that serial 1 is finished.
    // Nobody has waited for slot 1 yet, so serial 2 does not count as completed although it was
    // submitted.
    EXPECT_EQ(frames.completedSerial, 1u);
    EXPECT_EQ(frames.slots[0].serial, 3u);
    EXPECT_EQ(frames.slots[1].serial, 2u);
    DestroyTestSwapchain();
}

// The last argument asks for a clear first. Without it an empty command list can skip the pass,
// and no barrier or rendering is recorded; with it the rendering must still be opened, because the
// clear is the attachment's load operation and the target would otherwise keep its old picture.
// The null handles do no harm, as the kit only records them.
TEST_F(VulkanFrameTest, NoCommandsAfterADrawnTargetRecordsNothingAndClearFirstStillClears) {
    Start();
    vk::DeviceContext& context = vk::Context();
    const VkExtent2D extent{64, 48};
    vk::UIPass::Record(context, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, extent, {}, false);
    EXPECT_TRUE(kit.renderings.empty());
    EXPECT_EQ(kit.memoryBarriers, 0);
    vk::UIPass::Record(context, VK_NULL_HANDLE, 0, VK_NULL_HANDLE, extent, {}, true);
    ASSERT_EQ(kit.renderings.size(), 1u);
    EXPECT_EQ(kit.renderings[0].load, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_TRUE(kit.draws.empty());
    DestroyTestSwapchain();
}

// Minimised, unreadable size, stale swapchain, fence or acquisition timeouts: true, nothing submitted,
// counters unchanged.
TEST_F(VulkanFrameTest, SkippedFramesSubmitNothingAndKeepTheCounters) {
    // waits is the number of fence waits the frame is expected to make. It separates frames given
    // up before touching their slot (0) from those that got as far as waiting for it (1).
    struct Case {
        const char* name;
        bool minimized;
        bool sizeKnown;
        bool stale;
        const char* failing;
        VkResult result;
        int waits;
    };
    const Case cases[] = {
        {"minimised", true, true, false, nullptr, VK_SUCCESS, 0},
        {"size unknown", false, false, false, nullptr, VK_SUCCESS, 0},
        {"stale swapchain", false, true, true, nullptr, VK_SUCCESS, 0},
        {"fence timeout", false, true, false, "vkWaitForFences", VK_TIMEOUT, 1},
        {"acquire timeout", false, true, false, "vkAcquireNextImageKHR", VK_TIMEOUT, 1},
        {"acquire not ready", false, true, false, "vkAcquireNextImageKHR", VK_NOT_READY, 1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.windowMinimized = c.minimized;
        kit.windowSizeKnown = c.sizeKnown;
        // A swapchain marked for rebuilding is not used again. RenderFrame leaves the rebuilding
        // to its caller and skips the frame.
        vk::SwapchainRebuild().needsRebuild = c.stale;
        if (c.failing)
            kit.Fail(c.failing, c.result, 0, 1);
        const int waits = kit.Calls("vkWaitForFences");
        // A skipped frame returns true: false is kept for failures, and a minimised window or a
        // timeout is none.
        EXPECT_TRUE(Frame(UiFiller({{}})));
        EXPECT_EQ(kit.submits, 0);
        EXPECT_EQ(vk::Frames().submittedSerial, 0u);
        // The frame index must stay as well, so that the next attempt uses the same slot. Moving
        // on would leave a slot unused and break the pairing of serials and slots.
        EXPECT_EQ(vk::Frames().frameIndex, 0u);
        EXPECT_EQ(kit.Calls("vkWaitForFences"), waits + c.waits);
        // Each case starts again from a usable window and swapchain, so that only its own
        // condition can cause the skip.
        kit.windowMinimized = false;
        kit.windowSizeKnown = true;
        vk::SwapchainRebuild().needsRebuild = false;
    }
    // Only the two acquisition cases get that far. The fence timeout comes before the acquisition,
    // so no image is taken that could then not be presented.
    EXPECT_EQ(kit.Calls("vkAcquireNextImageKHR"), 2);
    EXPECT_TRUE(TakeLines("[error]").empty());
    DestroyTestSwapchain();
}

// What acquisition and presentation report decides the rebuild flags; other failures fail the frame.
TEST_F(VulkanFrameTest, AcquireAndPresentResultsSetTheRebuildFlags) {
    // frameResult is what RenderFrame returns and presents how many present calls the frame makes.
    // A present call that reports a problem still counts as made.
    struct Case {
        const char* function;
        VkResult result;
        bool frameResult;
        int presents;
        bool needsRebuild;
        bool surfaceLost;
        const char* error;
    };
    // Out of date and lost surface at acquisition leave no image to draw into, so the frame ends
    // there, yet returns true. Suboptimal does hand over an image, so the frame is finished and
    // presented and the rebuild is left for later. A lost surface sets both flags, since the
    // swapchain cannot survive its surface. A lost device sets neither, because a rebuild would
    // not help.
    const Case cases[] = {
        {"vkAcquireNextImageKHR", VK_ERROR_OUT_OF_DATE_KHR, true, 0, true, false, nullptr},
        {"vkAcquireNextImageKHR", VK_ERROR_SURFACE_LOST_KHR, true, 0, true, true, nullptr},
        {"vkAcquireNextImageKHR", VK_SUBOPTIMAL_KHR, true, 1, true, false, nullptr},
        {"vkAcquireNextImageKHR", VK_ERROR_DEVICE_LOST, false, 0, false, false,
         "Vulkan: acquire swapchain image failed (-4)"},
        {"vkQueuePresentKHR", VK_SUBOPTIMAL_KHR, true, 1, true, false, nullptr},
        {"vkQueuePresentKHR", VK_ERROR_OUT_OF_DATE_KHR, true, 1, true, false, nullptr},
        {"vkQueuePresentKHR", VK_ERROR_SURFACE_LOST_KHR, true, 1, true, true, nullptr},
        {"vkQueuePresentKHR", VK_ERROR_DEVICE_LOST, false, 1, false, false,
         "Vulkan: present frame failed (-4)"},
        {"vkResetCommandPool", VK_ERROR_OUT_OF_DEVICE_MEMORY, false, 0, false, false,
         "Vulkan: reset frame commands failed (-2)"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.result));
        kit.Fail(c.function, c.result, 0, 1);
        const int presents = kit.presents;
        EXPECT_EQ(Frame(UiFiller({{}})), c.frameResult);
        EXPECT_EQ(kit.presents - presents, c.presents);
        EXPECT_EQ(vk::SwapchainRebuild().needsRebuild, c.needsRebuild);
        EXPECT_EQ(vk::SwapchainRebuild().surfaceLost, c.surfaceLost);
        const std::vector<std::string> errors = TakeLines("[error]");
        if (c.error)
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(errors.empty());
        // Cleared by hand because nothing rebuilds the swapchain here; a flag left set would make
        // the next case's frame a skipped one.
        vk::SwapchainRebuild().needsRebuild = false;
        vk::SwapchainRebuild().surfaceLost = false;
        // A failed frame leaves its slot's fence signalled, so the next frame can go on.
        for (const vk::FrameSlot& slot : vk::Frames().slots)
            EXPECT_TRUE(kit.fences.at(reinterpret_cast<std::uintptr_t>(slot.fence)));
    }
    DestroyTestSwapchain();
}

TEST_F(VulkanFrameTest, DeviceLostAtSubmitFailsAndShutdownStillFreesEverything) {
    Start();
    kit.Fail("vkQueueSubmit2", VK_ERROR_DEVICE_LOST);
    // The request is cleared only when a frame has got through. With the submission failing, the
    // flag must survive so that a later frame can take the picture.
    Engine::Render::ScreenshotRequested() = true;
    EXPECT_FALSE(Frame(UiFiller({{}})));
    EXPECT_TRUE(Engine::Render::ScreenshotRequested()) << "the request waits for a presented frame";
    DestroyTestSwapchain();
    vk::Shutdown();
    EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    // Taking the log empties it, so it is taken once and searched twice. The warning checked for
    // is the one Shutdown logs for memory ranges still booked, which would include the buffer of a
    // capture whose frame never ran.
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Lines(log, "[error]"), std::vector<std::string>{"Vulkan: submit frame failed (-4)"});
    EXPECT_TRUE(Lines(log, "[warn]").empty()) << "no memory range outlives its owner";
}

// Each input must be refused before anything reaches the queue, which is why submits stays 0 over
// the whole loop. Since the cases share one device, each also shows that the refusal before it
// left the slot usable.
TEST_F(VulkanFrameTest, BadUiInputFailsTheFrame) {
    Start();
    const std::vector<std::uint8_t> pixels(16, 0xFF);
    struct Case {
        const char* name;
        Engine::Render::UIFrameBuilder fill;
    };
    // AddQuads with one quad gives six vertices. The first case asks for nine of them; the second
    // starts at vertex 7 with a count of 0, which is refused although it would draw nothing. The
    // short texture needs 4 x 4 x 4 = 64 bytes and has 16. The last has bytes enough for its
    // single texel, so the pixel format 9 is what fails it.
    const Case cases[] = {
        {"range past the end",
         [](Engine::Render::UIFrame& frame) {
             AddQuads(frame, {{}});
             frame.batches.back().vertexCount = 9;
         }},
        {"first vertex past the end",
         [](Engine::Render::UIFrame& frame) {
             AddQuads(frame, {{}});
             frame.batches.push_back({frame.batches.back().state, 7, 0});
         }},
        {"oversized texture", UiFiller({{TextureSourceOf(pixels, 70000, 1, 1, vk::PixelB8G8R8A8)}})},
        {"short texture", UiFiller({{TextureSourceOf(pixels, 4, 4, 1, vk::PixelB8G8R8A8)}})},
        {"unsupported texture", UiFiller({{TextureSourceOf(pixels, 1, 1, 1, 9)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Frame(c.fill));
        EXPECT_EQ(kit.submits, 0);
        TakeLog();
    }
    DestroyTestSwapchain();
}

// Triangle vertices must come in multiples of three and line vertices in multiples of two. 6 and 4
// make two triangles and two lines; 4 triangle vertices or 5 line vertices leave a remainder and
// are refused. Zero of both is valid and means nothing to draw.
TEST_F(VulkanFrameTest, DebugGeometryMustHoldWholeTrianglesAndLines) {
    Start();
    struct Case {
        std::size_t triangles;
        std::size_t lines;
        bool accepted;
    };
    for (const Case& c : {Case{5, 0, false}, Case{0, 3, false}, Case{4, 0, false}, Case{0, 5, false},
                          Case{6, 4, true}, Case{3, 4, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.triangles) + " " + std::to_string(c.lines));
        const std::vector<Engine::Render::DebugVertex> triangles(c.triangles);
        const std::vector<Engine::Render::DebugVertex> lines(c.lines);
        EXPECT_EQ(vk::DebugPass::Fill(vk::Context(), 0, triangles, lines, Engine::Math::Matrix4::Identity()),
                  c.accepted);
        const vk::DebugPass::FrameGeometry& slot = vk::DebugPass::Current().slots[0];
        // A refusal applies to the call as a whole and leaves both counts at 0, so the slot never
        // holds part of a triangle or line.
        EXPECT_EQ(slot.triangleVertexCount, c.accepted ? c.triangles : 0u);
        EXPECT_EQ(slot.lineVertexCount, c.accepted ? c.lines : 0u);
        TakeLog();
    }
    DestroyTestSwapchain();
}

// Capture checks the extent and the format before it creates its buffer or records a copy. A
// refused call therefore leaves the readback empty, with capacity 0, and an empty extent is
// refused just like one that is too large.
TEST_F(VulkanFrameTest, CaptureRefusesOversizedTargetsAndOtherFormats) {
    Start();
    struct Case {
        VkExtent2D extent;
        VkFormat format;
        bool accepted;
    };
    const Case cases[] = {
        {{70000, 16}, VK_FORMAT_B8G8R8A8_UNORM, false},     {{16, 0}, VK_FORMAT_B8G8R8A8_UNORM, false},
        {{16, 16}, VK_FORMAT_A8B8G8R8_UNORM_PACK32, false}, {{65535, 1}, VK_FORMAT_R8G8B8A8_SRGB, true},
        {{16, 8}, VK_FORMAT_B8G8R8A8_UNORM, true},
    };
    // A made-up handle is enough, since the kit records the image it is given and does not look
    // behind it.
    const auto image = reinterpret_cast<VkImage>(std::uintptr_t{0x990});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent.width);
        vk::ScreenReadback readback;
        const std::size_t copies = kit.imageToBufferCopies.size();
        EXPECT_EQ(
            vk::ScreenReadback::Capture(readback, vk::Context(), VK_NULL_HANDLE, image, c.format, c.extent),
            c.accepted);
        EXPECT_EQ(kit.imageToBufferCopies.size() - copies, c.accepted ? 1u : 0u);
        // Four bytes per pixel without row padding: 65535 x 1 needs 262140 bytes and 16 x 8 needs
        // 512. The width is widened first so that the product is formed in 64 bits.
        EXPECT_EQ(readback.buffer.capacity,
                  c.accepted ? std::uint64_t{c.extent.width} * c.extent.height * 4 : 0u);
        // Called for the refused cases too, so Destroy has to accept a buffer that was never
        // created.
        vk::Buffer::Destroy(readback.buffer, vk::Context());
    }
    DestroyTestSwapchain();
}

// F12: the frame captures the composed image; the capture is delivered once its slot's fence is seen
// signalled, even when the present reported a lost surface, and at shutdown.
TEST_F(VulkanFrameTest, ScreenshotIsCapturedPresentedAndDeliveredEvenAfterALostSurface) {
    kit.adapters[0].surfaceFormats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    Start();
    Engine::Render::ScreenshotRequested() = true;
    // The submission has already gone out when the present fails, so the copy into the readback
    // buffer still takes place and the picture is valid.
    kit.Fail("vkQueuePresentKHR", VK_ERROR_SURFACE_LOST_KHR, 0, 1);
    ASSERT_TRUE(Frame(UiFiller({{}})));
    EXPECT_FALSE(Engine::Render::ScreenshotRequested());
    // The capture belongs to the slot that recorded it, and the slot's fence tells when the copy
    // is done. That is why nothing has been delivered by the end of this frame.
    EXPECT_TRUE(vk::Frames().slots[0].readbackPending);
    EXPECT_EQ(vk::Frames().frameIndex, 1u);
    EXPECT_TRUE(vk::SwapchainRebuild().needsRebuild && vk::SwapchainRebuild().surfaceLost);
    ASSERT_EQ(kit.imageToBufferCopies.size(), 1u);
    EXPECT_EQ(kit.imageToBufferCopies[0].image, vk::Display::Current().records[0].composed.image);
    EXPECT_EQ(kit.imageToBufferCopies[0].region.imageExtent.width, 64u);
    EXPECT_TRUE(savedScreenshots.empty());

    // The next frame (skipped: the surface must be rebuilt) polls the fence and delivers.
    EXPECT_TRUE(Frame());
    // Delivery comes before the check that skips the frame. The other way round, a picture would
    // be held back for as long as the surface stays lost.
    ASSERT_EQ(savedScreenshots.size(), 1u);
    EXPECT_EQ(savedScreenshots[0].width, 64u);
    EXPECT_EQ(savedScreenshots[0].height, 48u);
    // Rows are packed, so the pitch is 64 x 4 = 256 bytes and the whole image 256 x 48 = 12288.
    EXPECT_EQ(savedScreenshots[0].pitch, 256u);
    EXPECT_EQ(savedScreenshots[0].byteSize, 64u * 48u * 4u);
    EXPECT_EQ(savedScreenshots[0].pixelFormat, 0u) << "B8G8R8A8 (the sRGB format read as UNORM)";
    EXPECT_FALSE(vk::Frames().slots[0].readbackPending);

    // A capture of the last frame is still delivered by shutdown.
    vk::SwapchainRebuild() = {false, false, 64, 48, true};
    // The skipped frame did not advance the index, so this capture goes to slot 1.
    Engine::Render::ScreenshotRequested() = true;
    ASSERT_TRUE(Frame());
    // The kit had signalled the fence at submission; clearing it imitates work still on the GPU.
    // Shutdown must then deliver the picture itself, because no later frame will poll this slot.
    kit.fences[reinterpret_cast<std::uintptr_t>(vk::Frames().slots[1].fence)] = false; // still running
    EXPECT_TRUE(vk::Frames().slots[1].readbackPending);
    DestroyTestSwapchain();
    vk::Shutdown();
    EXPECT_EQ(savedScreenshots.size(), 2u);
}

TEST_F(VulkanFrameTest, ReadbackOfNonCoherentMemoryIsInvalidatedFirst) {
    // Memory type 0 is device local in a 256 MiB heap, type 1 host visible in a 64 MiB heap. Type
    // 1 lacks the coherent flag, so the CPU may see stale bytes until the mapped range is
    // invalidated.
    kit.adapters[0].SetMemory(
        {{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0}, {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 1}},
        {256ull << 20, 64ull << 20});
    Start();
    // A slot on the stack takes the place of a real frame slot, so Capture and Deliver run without
    // a frame around them.
    vk::FrameSlot slot;
    ASSERT_TRUE(vk::ScreenReadback::Capture(slot.readback, vk::Context(), VK_NULL_HANDLE,
                                            reinterpret_cast<VkImage>(std::uintptr_t{0x990}),
                                            VK_FORMAT_R8G8B8A8_UNORM, {10, 10}));
    slot.readbackPending = true;
    vk::ScreenReadback::Deliver(slot);
    ASSERT_EQ(kit.invalidations.size(), 1u);
    // Vulkan wants the offset of an invalidated range to be a multiple of nonCoherentAtomSize.
    // Buffers are pieces of larger allocations, so the start has to be rounded down rather than
    // taken as it is.
    EXPECT_EQ(kit.invalidations[0].offset % 64, 0u);
    ASSERT_EQ(savedScreenshots.size(), 1u);
    // 1 stands for R8G8B8A8 where the sRGB capture above reported 0 for B8G8R8A8; the receiver
    // needs it to put red and blue in place.
    EXPECT_EQ(savedScreenshots[0].pixelFormat, 1u);
    EXPECT_FALSE(slot.readbackPending);
    // Deliver frees the buffer once the picture has been handed over, so the slot can take another
    // capture.
    EXPECT_EQ(slot.readback.buffer.buffer, VK_NULL_HANDLE);

    // A failed invalidation warns instead.
    kit.Fail("vkInvalidateMappedMemoryRanges", VK_ERROR_OUT_OF_HOST_MEMORY, 0, 1);
    ASSERT_TRUE(vk::ScreenReadback::Capture(slot.readback, vk::Context(), VK_NULL_HANDLE,
                                            reinterpret_cast<VkImage>(std::uintptr_t{0x990}),
                                            VK_FORMAT_R8G8B8A8_UNORM, {10, 10}));
    // readbackPending is still false from the first delivery, so Deliver goes by the readback it
    // is given and leaves the flag to its callers. With the invalidation failing, the receiver is
    // not called, as the mapped bytes could be stale.
    vk::ScreenReadback::Deliver(slot);
    EXPECT_EQ(savedScreenshots.size(), 1u);
    EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{"Vulkan: F12 readback failed"});
    DestroyTestSwapchain();
}

// The copy stands in for the calibrated draw only where the draw would change no texel: a ramp one
// level off the identity, an sRGB swapchain (the draw decodes before the hardware encodes), swapchain
// images without transfer-target usage, or a swapchain of another format than the passes were made for
// (a copy would move its bytes unconverted) keep the three-vertex draw into the swapchain image.
TEST_F(VulkanFrameTest, TheDisplayPassDrawsWhereACopyWouldNotGiveTheCalibratedPicture) {
    // surfaceFormat is what bring-up sees and makes the pass pipelines for; swapchainFormat is
    // what the swapchain is then built with. They differ only in the last case.
    struct Case {
        const char* name;
        VkFormat surfaceFormat;
        VkFormat swapchainFormat; // offered after start-up
        bool transferTarget;
        int rampOffset; // added to level 200
        bool copies;
    };
    const Case cases[] = {
        {"identity", VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, true, 0, true},
        {"one level off", VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, true, 1, false},
        {"sRGB swapchain", VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, true, 0, false},
        {"no transfer usage", VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, false, 0, false},
        {"another format", VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.adapters[0].surfaceFormats = {{c.surfaceFormat, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
        std::array<std::uint16_t, 256> levels = Engine::Render::GammaRamp::Identity().levels;
        // The identity ramp holds i x 257, so level 200 is 51400 and the changed one 51401. One
        // step in 65535 is already enough to rule out the copy, which means that the ramps are
        // compared exactly.
        levels[200] = static_cast<std::uint16_t>(levels[200] + c.rampOffset);
        Engine::Render::StoreGammaRamp(levels);
        ASSERT_TRUE(BringUp());
        // Changed between bring-up and the swapchain, so that the passes keep the first format
        // while the swapchain gets the second.
        kit.adapters[0].surfaceFormats = {{c.swapchainFormat, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
        ASSERT_TRUE(BuildTestSwapchain({static_cast<std::uint32_t>(kit.windowWidth),
                                        static_cast<std::uint32_t>(kit.windowHeight)},
                                       true, VK_PRESENT_MODE_FIFO_KHR, c.transferTarget));
        // The kit's lists still hold what start-up recorded. Emptied here, their sizes and last
        // entries describe the frames alone.
        kit.draws.clear();
        kit.renderings.clear();
        kit.imageCopies.clear();
        kit.barriers.clear();
        ASSERT_TRUE(Frame());
        ASSERT_FALSE(kit.barriers.empty());
        const auto& images = vk::CurrentPresentation().images;
        const auto image = std::find_if(images.begin(), images.end(), [&](const vk::PresentationImage& entry) {
            return entry.image == kit.barriers.back().image;
        });
        ASSERT_NE(image, images.end()) << "the frame ends on the acquired swapchain image";
        EXPECT_EQ(kit.imageCopies.size(), c.copies ? 1u : 0u);
        if (c.copies)
            EXPECT_EQ(kit.imageCopies[0].target, image->image);
        ASSERT_FALSE(kit.renderings.empty());
        // With a copy the last rendering is the UI's into the composed image; with a draw it is
        // the display pass's into the swapchain image. The comparison holds both ways round.
        EXPECT_EQ(kit.renderings.back().view == image->view, !c.copies);
        if (!c.copies) {
            ASSERT_FALSE(kit.draws.empty());
            EXPECT_EQ(kit.draws.back().pipeline, vk::Display::Current().pipeline);
            // Three vertices are one triangle large enough to cover the whole target.
            EXPECT_EQ(kit.draws.back().vertexCount, 3u);
        }
        // The old layout tells which path was taken: the copy leaves the image as transfer target,
        // the draw as colour attachment. Both must end in the present layout.
        EXPECT_EQ(kit.barriers.back().oldLayout, c.copies ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL
                                                          : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        EXPECT_EQ(kit.barriers.back().newLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        // The next frame of the other slot, and the first slot's again after a copy left its composed
        // image in copy-source layout.
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        // One copy for each of the three frames, so the choice holds for both slots and does not
        // change when a record is used again.
        EXPECT_EQ(kit.imageCopies.size(), c.copies ? 3u : 0u);
        DestroyTestSwapchain();
        vk::Shutdown();
        // The ramp is process-wide and survives Shutdown. Unless the identity is restored, the
        // next case would start from the altered level.
        Engine::Render::StoreGammaRamp(Engine::Render::GammaRamp::Identity().levels);
    }
}

TEST_F(VulkanFrameTest, TheRampIsUploadedOncePerRecordAndVersion) {
    Start();
    const vk::Display::State& display = vk::Display::Current();
    // Two frames, one for each slot, so that both records have received the ramp before their
    // versions are compared.
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    const std::uint64_t version = Engine::Render::CurrentGammaRamp().version;
    EXPECT_EQ(display.records[0].rampVersion, version);
    EXPECT_EQ(display.records[1].rampVersion, version);
    // The pointer leads into the record's mapped buffer, so it also shows what a later frame
    // writes there; it is read again after the ramp has changed.
    const auto* floats = static_cast<const float*>(display.records[0].ramp.allocation.mapped);
    EXPECT_EQ(floats[255], 1.0f);
    // Levels are stored as fractions of 65535: entry 255 is 255 x 257 = 65535 and gives exactly 1,
    // entry 128 is 32896 and gives about 0.502.
    EXPECT_FLOAT_EQ(floats[128], 128.0f * 257.0f / 65535.0f);

    // A different ramp reaches each record once; a frame index outside the records or an empty extent fails.
    std::array<std::uint16_t, 256> levels{};
    levels.fill(1000);
    Engine::Render::StoreGammaRamp(levels);
    Engine::Render::StoreGammaRamp(levels); // unchanged: same version
    // Storing equal levels twice raises the version once. The version is what the records compare,
    // so a repeated store causes no new upload.
    EXPECT_EQ(Engine::Render::CurrentGammaRamp().version, version + 1);
    ASSERT_TRUE(Frame());
    // The third frame uses slot 0, so only record 0 is updated. Record 1 keeps the old ramp until
    // its own turn, when its fence shows that the GPU has finished reading it.
    EXPECT_EQ(display.records[0].rampVersion, version + 1);
    EXPECT_EQ(display.records[1].rampVersion, version);
    EXPECT_FLOAT_EQ(floats[0], 1000.0f / 65535.0f);
    // There are two records, 0 and 1, so index 2 is the first one outside.
    EXPECT_FALSE(vk::Display::Prepare(VK_NULL_HANDLE, 2, {64, 48}, Engine::Render::CurrentGammaRamp()));
    EXPECT_FALSE(vk::Display::Prepare(VK_NULL_HANDLE, 0, {0, 48}, Engine::Render::CurrentGammaRamp()));
    Engine::Render::GammaRamp unversioned;
    // A ramp with version 0 is refused even though the index and extent are valid.
    unversioned.version = 0;
    EXPECT_FALSE(vk::Display::Prepare(VK_NULL_HANDLE, 0, {64, 48}, unversioned));
    Engine::Render::StoreGammaRamp(Engine::Render::GammaRamp::Identity().levels);

    // The same extent again writes no descriptor; frame count 0 creates nothing.
    const std::size_t writes = kit.descriptorWrites.size();
    EXPECT_TRUE(vk::Display::ResizeTarget(vk::Display::Current().records[0], {64, 48}));
    EXPECT_EQ(kit.descriptorWrites.size(), writes);
    DestroyTestSwapchain();
    // Destroyed explicitly so that Create can be tried on an empty display. The live count taken
    // next is the baseline: a refused Create must not add to it.
    vk::Display::Destroy();
    const std::size_t live = kit.LiveObjects();
    EXPECT_FALSE(vk::Display::Create(VK_FORMAT_B8G8R8A8_UNORM, 0));
    EXPECT_EQ(kit.LiveObjects(), live);
}

// A movie frame: fitted over black (a 4:3 picture in 1920 x 1080 is scaled to 0.75 x 1), copied only when
// its serial is new.
TEST_F(VulkanFrameTest, MovieFramesAreFittedAndCopiedOnlyWhenNew) {
    // A 16:9 window around a 4:3 picture gives bars at the sides. At full height the picture is
    // 1080 x 4 / 3 = 1440 wide, and 1440 / 1920 is the 0.75 expected below.
    kit.windowWidth = 1920;
    kit.windowHeight = 1080;
    Start();
    std::vector<std::uint8_t> pixels(8 * 6 * 4, 0x40);
    // The fields are pixels, width, height, serial and pixel aspect. The serial tells the pass
    // whether the pixels are new; the pixels themselves are not compared.
    Engine::Movies::MovieFrame movie{pixels.data(), 8, 6, 1, 1.0f};
    ASSERT_TRUE(Frame({}, &movie));
    ASSERT_EQ(kit.copies.size(), 1u);
    ASSERT_EQ(kit.pushConstants.size(), 1u);
    float scale[2];
    // The scale is the first two floats of the push constants. Only one block is recorded, since
    // the empty UI draws nothing and the display copies.
    std::memcpy(scale, kit.pushConstants[0].data(), 8);
    EXPECT_FLOAT_EQ(scale[0], 0.75f);
    EXPECT_FLOAT_EQ(scale[1], 1.0f);
    EXPECT_EQ(kit.renderings[0].load, VK_ATTACHMENT_LOAD_OP_CLEAR); // the movie pass clears
    // Four vertices, because the movie pipeline draws a triangle strip.
    EXPECT_EQ(kit.draws[0].vertexCount, 4u);
    EXPECT_EQ(kit.renderings.size(), 1u) << "an empty UI after a movie records nothing; the display copies";

    // Slot 1 gets its own copy; slot 0 again holds serial 1 already.
    ASSERT_TRUE(Frame({}, &movie));
    ASSERT_TRUE(Frame({}, &movie));
    // Each slot has an image of its own, so a picture is copied once per slot: the second frame
    // fills slot 1, and the third finds serial 1 already in slot 0.
    EXPECT_EQ(kit.copies.size(), 2u);
    const std::size_t barriers = kit.barriers.size();
    movie.serial = 2;
    ASSERT_TRUE(Frame({}, &movie));
    EXPECT_EQ(kit.copies.size(), 3u);
    // The fourth frame writes into slot 1's image, which the second frame left ready for sampling.
    // The first barrier must start from that layout, not from undefined as for a new image.
    EXPECT_EQ(kit.barriers[barriers].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // An invalid picture fails the frame.
    movie.pixelAspect = 0.0f;
    // A pixel aspect of 0 gives no usable width, so the frame fails instead of drawing an empty
    // picture.
    EXPECT_FALSE(Frame({}, &movie));
    vk::ReleaseMovieFrames(vk::Context());
    EXPECT_EQ(vk::MoviePass::Current().slots[0].image, VK_NULL_HANDLE);
    DestroyTestSwapchain();
}

// The fit is plain arithmetic without a device, so this needs no fixture, and the frames can have
// null pixels.
TEST(MovieFrameFitTest, FitKeepsTheDisplayAspect) {
    struct Case {
        std::uint32_t width, height;
        float aspect;
        std::uint32_t targetWidth, targetHeight;
        float fitWidth, fitHeight;
    };
    // The picture's width is first multiplied by the pixel aspect, then the smaller of the two
    // scales is taken. For 640 x 480 these are 3 and 2.25, so 1440 x 1080; for 1920 x 800 in 1280
    // x 720 they are 0.667 and 0.9, so 1280 x 533.33. 720 x 0.8889 is 640, which gives the first
    // result again. A zero size or a negative aspect yields 0 x 0 rather than a division by zero.
    const Case cases[] = {
        {640, 480, 1.0f, 1920, 1080, 1440.0f, 1080.0f},
        {1920, 800, 1.0f, 1280, 720, 1280.0f, 533.3333f},
        {720, 480, 0.8888889f, 1920, 1080, 1440.0f, 1080.0f},
        {0, 480, 1.0f, 1920, 1080, 0.0f, 0.0f},
        {640, 480, -1.0f, 1920, 1080, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Engine::Movies::MovieFrame frame{nullptr, c.width, c.height, 0, c.aspect};
        const auto [width, height] = frame.FitToExtent(c.targetWidth, c.targetHeight);
        EXPECT_NEAR(width, c.fitWidth, 0.01f);
        EXPECT_NEAR(height, c.fitHeight, 0.01f);
    }
}

TEST_F(VulkanFrameTest, WarmUpUploadsQueuedTexturesWithinItsBudget) {
    Start();
    Karnwick::Testing::WarmUpKit objects(2);
    objects.Queue();
    // The budget is checked after an object, not before, so even the smallest one makes progress.
    // True means that objects are still queued.
    EXPECT_TRUE(vk::WarmUpStep(VK_NULL_HANDLE, 1, 1)) << "a 1 ns budget stops after the first object";
    EXPECT_EQ(Engine::Render::QueuedWarmUpCount(), 1u);
    EXPECT_EQ(kit.copies.size(), 1u);
    EXPECT_EQ(vk::Scene::Textures().entries.size(), 1u);
    // A budget of 0 sets no limit, so the rest of the queue is worked off and the result is false.
    EXPECT_FALSE(vk::WarmUpStep(VK_NULL_HANDLE, 2, 0));
    EXPECT_EQ(Engine::Render::QueuedWarmUpCount(), 0u);
    EXPECT_EQ(vk::Scene::Textures().entries.size(), 1u) << "the same texture is a hit";

    // A frame with a scene filler runs the warm-up and hands the filler the swapchain's size.
    objects.Queue();
    std::uint32_t width = 0;
    ASSERT_TRUE(Frame({}, nullptr, [&](Engine::Render::SceneFrame& scene) { width = scene.width; }));
    // The filler must know the size before it builds anything, so the frame sets it first; 64 is
    // the window's width.
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(Engine::Render::QueuedWarmUpCount(), 0u);
    DestroyTestSwapchain();
}

TEST_F(VulkanFrameTest, ARefusedSceneFrameFailsTheFrameWithOneLine) {
    Start();
    // Returns a filler for a valid one-triangle scene, or for the same scene with its last item
    // asking for 6 of the 3 indices there are.
    const auto fill = [](bool spoil) {
        return [spoil](Engine::Render::SceneFrame& scene) {
            Karnwick::Testing::SceneFrameBuilder builder(scene.width, scene.height);
            builder.Triangles({SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                               SceneFrameBuilder::Vertex(0, 1, 0)},
                              {0, 1, 2});
            if (spoil)
                builder.LastItem().indexCount = 6;
            // The filler's frame is replaced as a whole, its size included, which is why the
            // builder was given that size first.
            scene = builder.Take();
        };
    };
    ASSERT_TRUE(Frame({}, nullptr, fill(false)));
    EXPECT_EQ(vk::Scene::Records().drawData.size(), 1u);
    EXPECT_EQ(kit.submits, 1);
    EXPECT_FALSE(Frame({}, nullptr, fill(true)));
    EXPECT_EQ(kit.submits, 1) << "nothing of the refused frame is submitted";
    EXPECT_EQ(Lines(TakeLog(), "[error]"),
              std::vector<std::string>{"Vulkan: scene frame refused: A draw item's index range lies outside "
                                       "its geometry"});
    // A texture the cache refuses (an unknown pixel format) fails the frame too.
    const std::vector<std::uint8_t> pixels(16, 0xFF);
    EXPECT_FALSE(Frame({}, nullptr, [&](Engine::Render::SceneFrame& scene) {
        // The geometry is valid and passes the range checks, so this frame gets as far as the
        // upload and is refused there, with a different message. The 16 bytes are enough for one
        // texel; the format 9 is what the cache rejects.
        fill(false)(scene);
        scene.materials[0].texture = TextureSourceOf(pixels, 1, 1, 1, 9);
    }));
    EXPECT_EQ(kit.submits, 1);
    EXPECT_EQ(Lines(TakeLog(), "[error]"),
              std::vector<std::string>{"Vulkan: scene frame refused: The scene frame's textures or buffers could "
                                       "not be uploaded"});
    DestroyTestSwapchain();
}

// The steps are listed in the order in which a slice makes the calls. A slice records, submits and
// waits by itself, so warm-up can run while no frame is being drawn.
TEST_F(VulkanFrameTest, WarmUpSlicesRunOnTheirOwnCommandBufferAndStopAtTheFirstFailure) {
    Start();
    Karnwick::Testing::WarmUpKit objects(2);
    const struct {
        const char* function;
        const char* line;
    } steps[] = {
        {"vkResetCommandPool", "Vulkan: reset warm-up commands failed (-4)"},
        {"vkBeginCommandBuffer", "Vulkan: begin warm-up commands failed (-4)"},
        {"vkEndCommandBuffer", "Vulkan: end warm-up commands failed (-4)"},
        {"vkQueueSubmit2", "Vulkan: submit warm-up uploads failed (-4)"},
        {"vkWaitForFences", "Vulkan: wait for warm-up uploads failed (-4)"},
        {"vkResetFences", "Vulkan: reset warm-up fence failed (-4)"},
    };
    for (const auto& step : steps) {
        objects.Queue();
        kit.Fail(step.function, VK_ERROR_DEVICE_LOST, 0, 1);
        // False means both failure and an empty queue, so the caller just stops in either case;
        // the log line is what tells them apart here.
        EXPECT_FALSE(vk::WarmUpSlice(0)) << step.function;
        EXPECT_EQ(Lines(TakeLog(), "[error]"), std::vector<std::string>{step.line});
        // A slice that fails early may leave objects queued. They are dropped so that the next
        // step starts with exactly the two it queues.
        Engine::Render::ClearWarmUpQueue();
    }
    objects.Queue();
    // Some of the failing steps come after the submission, so submits is no longer 0 and the check
    // has to use a difference.
    const int submits = kit.submits;
    EXPECT_FALSE(vk::WarmUpSlice(0)) << "the queue is exhausted";
    EXPECT_EQ(kit.submits, submits + 1) << "one submission for the slice";
    EXPECT_EQ(Engine::Render::QueuedWarmUpCount(), 0u);
    EXPECT_TRUE(Lines(TakeLog(), "[error]").empty());
    DestroyTestSwapchain();
}

TEST_F(VulkanFrameTest, ShutdownFromEveryStateAndStartAgain) {
    Start();
    ASSERT_TRUE(Frame(UiFiller({{}})));
    // A range a pass forgot to free is counted and freed.
    vk::Buffer forgotten;
    // Creating the buffer and then destroying only its Vulkan handle leaves the memory range
    // booked without an owner, as a pass that forgot to free it would. The kit then has no stray
    // buffer to report, and the warning can come only from the range count.
    ASSERT_TRUE(vk::Buffer::Create(forgotten, vk::Context(), 256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                   vk::MemoryKind::HostMapped));
    vk::Context().deviceTable.vkDestroyBuffer(vk::Context().device, forgotten.buffer, nullptr);
    DestroyTestSwapchain();
    vk::Shutdown();
    EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{"Vulkan: 1 memory ranges outlived their owners"});
    EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    // A second Shutdown finds nothing to release and must do nothing, since error paths may
    // already have called it.
    vk::Shutdown();
    EXPECT_TRUE(vk::Frames().ui.vertices.empty());
    // A capacity of 0 shows that the storage was given back, not just emptied.
    EXPECT_EQ(vk::Frames().ui.vertices.capacity(), 0u);

    ASSERT_TRUE(BringUp());
    // Serials start again from 0. Slots are new too, so no old serial can be compared with the new
    // count.
    EXPECT_EQ(vk::Frames().submittedSerial, 0u);
    EXPECT_EQ(vk::Frames().frameIndex, 0u);
    // After bring-up there is no swapchain yet, so the flag is set from the start and frames are
    // skipped until one has been built.
    EXPECT_TRUE(vk::SwapchainRebuild().needsRebuild);
    EXPECT_EQ(vk::PassPipelineFormat(), VK_FORMAT_B8G8R8A8_UNORM);
}

} // namespace
