// The Dear ImGui renderer on the fake kit: the refusals of its initialisation, the record it fills, its
// shutdown leaving the platform backend's data alone (a second one doing nothing), failures thrown with
// their line, a pass-pipeline rebuild re-initialising it while the context and its windows survive, and
// the frame drawing the debug UI only while it is shown.
#include "FakeBackendFixture.h"

#include "render/vulkan/Frame.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/ImGuiVulkanState.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/PipelineCache.h"
#include "support/ImGuiTestContext.h"
#include "support/TestSwapchain.h"

#include <imgui_internal.h>

#include <stdexcept>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

// Runs the Dear ImGui renderer against the fake kit and compares the kit's calls and draws with
// the state left in ImGuiIO. The usual order is backend, then ImGui context, then InitImGuiVulkan,
// since initialisation needs both a device and a current context. The renderer marks itself as
// bound through BackendRendererUserData, which a further initialisation refuses and a shutdown
// clears. TearDown shuts the renderer down before the backend, because its objects belong to the
// device.
class ImGuiVulkanTest : public FakeBackendTest {
protected:
    void TearDown() override {
        vk::ShutdownImGuiVulkan();
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    void Start() {
        ASSERT_TRUE(BringUp());
        ASSERT_TRUE(BuildTestSwapchain(
            {static_cast<std::uint32_t>(kit.windowWidth), static_cast<std::uint32_t>(kit.windowHeight)}));
    }
    // Counts the draws made with the renderer's present pipeline. After a rebuild that is a new
    // pipeline, so draws recorded through the old one drop out without clearing the record.
    int IndexedDraws() const {
        int count = 0;
        for (const auto& draw : kit.draws)
            count += draw.pipeline == vk::ImGuiVulkanRenderer::Current().pipeline;
        return count;
    }
};

// What the message of the exception the call throws is (empty: none).
template <typename Call> std::string Thrown(Call call) {
    // Only std::runtime_error is turned into text; an exception of another type goes on to the
    // test framework. Since no exception gives an empty string, comparing with a message also
    // fails when nothing was thrown.
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST_F(ImGuiVulkanTest, InitialisationRefusesWithoutContextWithABoundRendererOrOneFrame) {
    ASSERT_TRUE(BringUp());
    EXPECT_FALSE(vk::ImGuiVulkanReady()) << "no context at bring-up: no renderer";
    const std::size_t callsBefore = kit.calls.size();
    EXPECT_FALSE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2)) << "no context";
    ImGuiTestContext imgui(64, 48);
    int otherRenderer = 0;
    // Any non-null pointer counts as a bound renderer. It is taken away again before the next
    // attempt, so that the frame count alone is the reason for that refusal.
    ImGui::GetIO().BackendRendererUserData = &otherRenderer;
    EXPECT_FALSE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2)) << "a renderer is bound";
    ImGui::GetIO().BackendRendererUserData = nullptr;
    EXPECT_FALSE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 1)) << "one frame";
    EXPECT_FALSE(vk::ImGuiVulkanReady());
    EXPECT_EQ(kit.calls.size(), callsBefore) << "the refusals made no Vulkan call";

    // Saving first leaves the cache unmodified, so the dirty flag checked below can only come from
    // the initialisation that follows.
    ASSERT_TRUE(vk::SavePipelineCache(vk::Context()));
    EXPECT_TRUE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2));
    EXPECT_TRUE(vk::ImGuiVulkanReady());
    EXPECT_TRUE(vk::PipelineCache().cacheDirty);
    const vk::ImGuiVulkanInitInfo& init = vk::ImGuiVulkanInitRecord();
    // Vulkan 1.3 in the packed form: 1 << 22 plus 3 << 12 is 0x403000.
    EXPECT_EQ(init.apiVersion, 0x403000u);
    EXPECT_EQ(init.device, vk::Context().device);
    EXPECT_EQ(init.queue, vk::Context().graphicsQueue);
    // A null pool with a nonzero size makes the renderer create a descriptor pool of its own.
    EXPECT_EQ(init.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(init.descriptorPoolSize, 8u);
    EXPECT_EQ(init.minImageCount, 2u);
    EXPECT_EQ(init.imageCount, 2u);
    EXPECT_EQ(init.pipelineCache, vk::PipelineCache().pipelineCache);
    EXPECT_EQ(init.colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(init.rendering.colorAttachmentCount, 1u);
    EXPECT_EQ(init.checkResult, &vk::CheckImGuiResult);
    EXPECT_NE(ImGui::GetIO().BackendRendererUserData, nullptr);
    // The renderer's own binding blocks a second initialisation just as the foreign one did above.
    EXPECT_FALSE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2)) << "already bound";
    vk::ShutdownImGuiVulkan();
}

TEST_F(ImGuiVulkanTest, FunctionsAreLookedUpInTheDeviceTableOrTheInstance) {
    ASSERT_TRUE(BringUp());
    vk::DeviceContext& context = vk::Context();
    // A function the device table holds comes from there; other names go through
    // vkGetInstanceProcAddr. The context arrives as the user data, so without it there is no
    // instance to ask and the result is null.
    EXPECT_EQ(vk::LoadImGuiVulkanFunction("vkCreateGraphicsPipelines", &context),
              reinterpret_cast<PFN_vkVoidFunction>(context.deviceTable.vkCreateGraphicsPipelines));
    EXPECT_EQ(vk::LoadImGuiVulkanFunction("vkCmdDrawIndexed", &context),
              vk::Entry().vkGetInstanceProcAddr(context.instance, "vkCmdDrawIndexed"));
    // The comparison above would also pass with null on both sides; this rules that out.
    EXPECT_NE(vk::LoadImGuiVulkanFunction("vkCmdDrawIndexed", &context), nullptr);
    EXPECT_EQ(vk::LoadImGuiVulkanFunction("vkCmdDrawIndexed", nullptr), nullptr);
    EXPECT_EQ(vk::LoadImGuiVulkanFunction(nullptr, &context), nullptr);
}

TEST_F(ImGuiVulkanTest, ShutdownKeepsThePlatformBackendsDataAndASecondDoesNothing) {
    ASSERT_TRUE(BringUp());
    ImGuiTestContext imgui(64, 48);
    int platform = 0;
    ImGuiIO& io = ImGui::GetIO();
    // Stands in for a platform backend that was set up first and shares the same ImGuiIO. The
    // renderer may add and remove its own flag but must leave these three fields as they are.
    io.BackendPlatformUserData = &platform;
    io.BackendPlatformName = "test platform";
    io.BackendFlags = ImGuiBackendFlags_HasMouseCursors;
    ASSERT_TRUE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2));
    EXPECT_EQ(io.BackendFlags, ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset);
    vk::ShutdownImGuiVulkan();
    EXPECT_FALSE(vk::ImGuiVulkanReady());
    EXPECT_EQ(io.BackendRendererUserData, nullptr);
    EXPECT_EQ(io.BackendPlatformUserData, &platform);
    EXPECT_STREQ(io.BackendPlatformName, "test platform");
    // Only the flag added by the renderer is removed; setting the flags to 0 would take the
    // platform's cursor support with it.
    EXPECT_EQ(io.BackendFlags, ImGuiBackendFlags_HasMouseCursors);
    const int waits = kit.Calls("vkDeviceWaitIdle");
    const std::size_t calls = kit.calls.size();
    vk::ShutdownImGuiVulkan();
    // The counts were taken after the first shutdown, so even a wait for the idle device would
    // show here.
    EXPECT_EQ(kit.Calls("vkDeviceWaitIdle"), waits);
    EXPECT_EQ(kit.calls.size(), calls);
    EXPECT_EQ(io.BackendPlatformUserData, &platform);
    // The platform variable was declared after the context and so is destroyed before it; the
    // pointer to it must not outlive it.
    io.BackendPlatformUserData = nullptr;
    io.BackendPlatformName = nullptr;
}

TEST_F(ImGuiVulkanTest, FailedCreationsLogTheLabelAndThrow) {
    ASSERT_TRUE(BringUp());
    ImGuiTestContext imgui(64, 48);
    // Each function fails on its first call, so initialisation breaks off at a different point
    // each time, with a different set of objects already made. The shutdown after the exception
    // has to cope with all of these partial states.
    for (const char* function : {"vkCreateSampler", "vkCreateDescriptorSetLayout", "vkCreateDescriptorPool",
                                 "vkCreatePipelineLayout", "vkCreateShaderModule",
                                 "vkCreateGraphicsPipelines", "vkCreateImage", "vkCreateImageView"}) {
        SCOPED_TRACE(function);
        kit.Fail(function, VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, 1);
        EXPECT_EQ(Thrown([] { vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2); }),
                  "ImGui Vulkan operation failed");
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: ImGui Vulkan backend failed (-2)"});
        vk::ShutdownImGuiVulkan();
        EXPECT_EQ(ImGui::GetIO().BackendRendererUserData, nullptr);
    }
    // Works only if no failed round left a renderer bound. This last one stays initialised until
    // TearDown.
    EXPECT_TRUE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2)) << "what failed was undone";
}

// A buffer that cannot grow inside the frame's drawing of the debug UI leaves the frame as the exception
// the front end answers by falling back.
TEST_F(ImGuiVulkanTest, AFailureWhileDrawingIsThrownOutOfTheFrame) {
    Start();
    ImGuiTestContext imgui(64, 48);
    ASSERT_TRUE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2));
    DebugUiBuilderScope shown(ShowKnownWindow);
    const int submitsBefore = kit.submits; // the start-up's own (the dust bake)
    // The next buffer created must be the debug UI's, so this relies on a frame without a scene
    // creating no other buffer before it.
    kit.Fail("vkCreateBuffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, 1);
    EXPECT_EQ(Thrown([] { vk::RenderFrame(true, nullptr, {}, {}); }), "ImGui Vulkan operation failed");
    const std::vector<std::string> errors = TakeLines("[error]");
    // The logged code is -1 although the kit returns -2, so the message does not carry the result
    // of vkCreateBuffer here. The line is searched for because the failing frame may log others.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Vulkan: ImGui Vulkan backend failed (-1)"),
              errors.end());
    EXPECT_EQ(kit.submits, submitsBefore) << "the frame submitted nothing";
    DestroyTestSwapchain();
}

TEST_F(ImGuiVulkanTest, FramesDrawTheDebugUiOnlyWhileItIsShownAndRebuildsKeepTheContext) {
    Start();
    ImGuiTestContext imgui(64, 48);
    ASSERT_TRUE(vk::InitImGuiVulkan(VK_FORMAT_B8G8R8A8_UNORM, 2));
    // Draw data exists before the first frame, so the zero below comes from the UI not being shown
    // and not from an empty draw list.
    ASSERT_TRUE(BuildKnownWindowFrame());
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    EXPECT_EQ(IndexedDraws(), 0) << "not shown";

    DebugUiBuilderScope shown(ShowKnownWindow);
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    const int drawn = IndexedDraws();
    EXPECT_GE(drawn, 2) << "the window's background, the rectangle and the text";
    ImGuiWindow* window = ImGui::FindWindowByName(KnownWindowName);
    ASSERT_NE(window, nullptr);

    // A new format: shut down first, initialised again last with the new UNORM format.
    ASSERT_TRUE(vk::CreatePassPipelines(VK_FORMAT_R8G8B8A8_SRGB));
    EXPECT_TRUE(vk::ImGuiVulkanReady());
    // The renderer gets the UNORM twin of the sRGB format passed to CreatePassPipelines, with the
    // same channel order.
    EXPECT_EQ(vk::ImGuiVulkanInitRecord().colorFormat, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(ImGui::GetCurrentContext(), imgui.Context());
    // The same window pointer shows that the rebuild replaced only the renderer; a new context
    // would have lost the window and its state.
    EXPECT_EQ(ImGui::FindWindowByName(KnownWindowName), window);
    ASSERT_TRUE(vk::CreatePassPipelines(VK_FORMAT_B8G8R8A8_SRGB));
    EXPECT_EQ(vk::ImGuiVulkanInitRecord().colorFormat, VK_FORMAT_B8G8R8A8_UNORM);
    ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    // The draws were not cleared since the earlier frame, yet the counts match, because only those
    // through the rebuilt pipeline are counted.
    EXPECT_EQ(IndexedDraws(), drawn) << "the same commands through the new pipeline";
    DestroyTestSwapchain();
}

} // namespace
