// The Vulkan swapchain as the front end builds and repairs it, on the fake Vulkan kit: present modes,
// image counts and composite alpha, sharing between queue families, results a later frame retries, a
// minimised window, failures of the rebuild and a lost surface that ends in Direct3D 9.
#include "FrontEndFixture.h"
#include "render/vulkan/FakeBackendFixture.h"

#include "render/vulkan/Frame.h"

namespace {

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
using Engine::Render::RecoverVulkanPresentation;

// Drives RecoverVulkanPresentation against a fake Vulkan kit whose surface, window, queue families
// and call results each test scripts. A test normally brings the device up, lets recovery build
// the first swapchain, changes one condition and calls recovery again, then compares the creation
// infos the kit recorded with the state in CurrentPresentation and SwapchainRebuild. The
// needsRebuild and surfaceLost flags carry unfinished work from one call to the next. RenderFrame
// shows whether a frame is presented or skipped, and the last test follows a failure through the
// front end into Direct3D 9.
class PresentationRecoveryTest : public FakeBackendTest {
protected:
    // The count comes after the base teardown, so every test using this fixture also fails if a
    // Vulkan object is still alive at its end.
    void TearDown() override {
        FakeBackendTest::TearDown();
        EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    }
    // Needs at least one recorded swapchain, so check the size first. The reference points into
    // the kit's list: do not keep it across a clear or another creation.
    const VkSwapchainCreateInfoKHR& LastSwapchain() const { return kit.swapchains.back().info; }
};

TEST_F(PresentationRecoveryTest, BuildsTheSwapchainForTheSurfaceAndTheWindow) {
    struct Case {
        const char* name;
        bool vsync;
        std::vector<VkPresentModeKHR> modes;
        std::uint32_t minImages, maxImages;
        VkCompositeAlphaFlagsKHR alpha;
        VkPresentModeKHR presentMode;
        std::uint32_t imageCount;
        VkCompositeAlphaFlagBitsKHR chosenAlpha;
    };
    // The image count is one above the surface's minimum, at least 2, and capped by the maximum
    // unless that is 0, which means no limit: 2 gives 3, 1 with maximum 2 gives 2, 3 without a
    // maximum gives 4, and 0 gives 2. Opaque alpha is taken when offered, and also when nothing is
    // offered; otherwise inherit goes before post-multiplied. With vsync on, FIFO is chosen even
    // though the list lacks it, as Vulkan requires every surface to support it.
    const Case cases[] = {
        {"vsync off takes MAILBOX without IMMEDIATE",
         false,
         {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR},
         2,
         8,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
         VK_PRESENT_MODE_MAILBOX_KHR,
         3,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {"vsync off prefers IMMEDIATE",
         false,
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         2,
         8,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
         VK_PRESENT_MODE_IMMEDIATE_KHR,
         3,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {"vsync off with FIFO only",
         false,
         {VK_PRESENT_MODE_FIFO_KHR},
         2,
         8,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
         VK_PRESENT_MODE_FIFO_KHR,
         3,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {"vsync on is always FIFO",
         true,
         {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         2,
         8,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
         VK_PRESENT_MODE_FIFO_KHR,
         3,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {"minimum 1, maximum 2",
         true,
         {VK_PRESENT_MODE_FIFO_KHR},
         1,
         2,
         VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
         VK_PRESENT_MODE_FIFO_KHR,
         2,
         VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR},
        {"minimum 3, no maximum",
         true,
         {VK_PRESENT_MODE_FIFO_KHR},
         3,
         0,
         0,
         VK_PRESENT_MODE_FIFO_KHR,
         4,
         VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {"minimum 0",
         true,
         {VK_PRESENT_MODE_FIFO_KHR},
         0,
         0,
         VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
         VK_PRESENT_MODE_FIFO_KHR,
         2,
         VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.adapters[0].presentModes = c.modes;
        kit.surfaceCapabilities.minImageCount = c.minImages;
        kit.surfaceCapabilities.maxImageCount = c.maxImages;
        kit.surfaceCapabilities.supportedCompositeAlpha = c.alpha;
        ASSERT_TRUE(BringUp());
        // The record spans the cases, so it is emptied to let the count below cover this case's
        // recovery alone.
        kit.swapchains.clear();
        RecoverVulkanPresentation(c.vsync);
        ASSERT_EQ(kit.swapchains.size(), 1u);
        const VkSwapchainCreateInfoKHR& info = LastSwapchain();
        EXPECT_EQ(info.presentMode, c.presentMode);
        EXPECT_EQ(info.minImageCount, c.imageCount);
        EXPECT_EQ(info.compositeAlpha, c.chosenAlpha);
        EXPECT_EQ(info.imageSharingMode, VK_SHARING_MODE_EXCLUSIVE);
        EXPECT_EQ(info.imageExtent.width, 64u);
        EXPECT_EQ(info.imageExtent.height, 48u);
        // The surface offers transfer writes: the display pass may copy into the images.
        EXPECT_EQ(info.imageUsage, static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT));
        EXPECT_EQ(info.clipped, VK_TRUE);
        const vk::Presentation& presentation = vk::CurrentPresentation();
        EXPECT_EQ(presentation.imageUsage, info.imageUsage);
        EXPECT_NE(presentation.swapchain, VK_NULL_HANDLE);
        // Vulkan may create more images than the minimum asked for, so the number comes from the
        // kit and not from the case's imageCount.
        EXPECT_EQ(presentation.images.size(), kit.swapchainImageCount);
        EXPECT_FALSE(vk::SwapchainRebuild().needsRebuild);
        // The vsync value is remembered with the chain; a later call with the other value has to
        // rebuild.
        EXPECT_EQ(vk::SwapchainRebuild().builtVsync, c.vsync);
        // Each case brings the device up anew under its own modes and capabilities.
        vk::Shutdown();
    }
}

TEST_F(PresentationRecoveryTest, AsksForTransferWritesOnlyWhenTheSurfaceOffersThem) {
    // Sampling is offered here but not asked for: the usage holds what the renderer needs, not
    // everything the surface allows.
    kit.surfaceCapabilities.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    ASSERT_TRUE(BringUp());
    RecoverVulkanPresentation(true);
    ASSERT_EQ(kit.swapchains.size(), 1u);
    EXPECT_EQ(LastSwapchain().imageUsage, static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
    EXPECT_EQ(vk::CurrentPresentation().imageUsage,
              static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
}

TEST_F(PresentationRecoveryTest, SharesImagesBetweenDifferentQueueFamilies) {
    // Family 0 can draw but not present, family 1 can present but not draw. Two families then use
    // the images, so the chain is created as concurrent and names both.
    kit.adapters[0].families = {FakeQueueFamily{VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 1, false},
                                FakeQueueFamily{VK_QUEUE_TRANSFER_BIT, 1, true}};
    ASSERT_TRUE(BringUp());
    RecoverVulkanPresentation(true);
    ASSERT_EQ(kit.swapchains.size(), 1u);
    EXPECT_EQ(LastSwapchain().imageSharingMode, VK_SHARING_MODE_CONCURRENT);
    EXPECT_EQ(kit.swapchains.back().families, (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(PresentationRecoveryTest, RebuildsOnlyWhenTheWindowOrVsyncAsks) {
    ASSERT_TRUE(BringUp());
    RecoverVulkanPresentation(true);
    RecoverVulkanPresentation(true);
    EXPECT_EQ(kit.swapchains.size(), 1u) << "nothing changed";
    // Minimised: nothing is drawn and nothing rebuilt, whatever changes meanwhile.
    kit.windowMinimized = true;
    // A new width alone would call for a rebuild, but it has to wait until the window is restored.
    kit.windowWidth = 80;
    RecoverVulkanPresentation(true);
    // A frame skipped for a minimised window still counts as success; false would tell the caller
    // that the renderer failed.
    EXPECT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    EXPECT_EQ(kit.swapchains.size(), 1u);
    EXPECT_EQ(kit.presents, 0);
    kit.windowMinimized = false;
    // Taken before the rebuild replaces it, to check that the old chain is handed to the creation
    // of the new one.
    const VkSwapchainKHR old = vk::CurrentPresentation().swapchain;
    RecoverVulkanPresentation(true);
    ASSERT_EQ(kit.swapchains.size(), 2u) << "the size changed while minimised";
    EXPECT_EQ(LastSwapchain().oldSwapchain, old);
    EXPECT_EQ(vk::CurrentPresentation().extent.width, 80u);
    RecoverVulkanPresentation(false);
    EXPECT_EQ(kit.swapchains.size(), 3u) << "vsync changed";
    EXPECT_TRUE(vk::RenderFrame(false, nullptr, {}, {}));
    EXPECT_EQ(kit.presents, 1);
}

TEST_F(PresentationRecoveryTest, AnOutOfDateCreationIsRetriedByTheNextFrame) {
    ASSERT_TRUE(BringUp());
    kit.submits = 0; // the rift's dust bake at bring-up is not a frame
    // The failure applies to one creation, so the second recovery below succeeds without any
    // change to the script.
    kit.Fail("vkCreateSwapchainKHR", VK_ERROR_OUT_OF_DATE_KHR, 0, 1);
    RecoverVulkanPresentation(true);
    EXPECT_EQ(vk::CurrentPresentation().swapchain, VK_NULL_HANDLE);
    EXPECT_TRUE(vk::SwapchainRebuild().needsRebuild);
    EXPECT_TRUE(vk::RenderFrame(true, nullptr, {}, {})) << "the frame is skipped";
    EXPECT_EQ(kit.submits, 0);
    RecoverVulkanPresentation(true);
    EXPECT_NE(vk::CurrentPresentation().swapchain, VK_NULL_HANDLE);
    EXPECT_TRUE(vk::RenderFrame(true, nullptr, {}, {}));
    EXPECT_EQ(kit.presents, 1);
    // An out-of-date result is an expected passing state: it sets needsRebuild and writes no error
    // line.
    EXPECT_TRUE(TakeLines("[error]").empty());
}

TEST_F(PresentationRecoveryTest, ALostSurfaceIsReplaced) {
    ASSERT_TRUE(BringUp());
    RecoverVulkanPresentation(true);
    const VkSurfaceKHR lost = vk::CurrentPresentation().surface;
    // Set by hand, as if an earlier call had reported the loss. Recovery must replace the surface
    // before it builds a chain on it, then clear the flag.
    vk::SwapchainRebuild().surfaceLost = true;
    RecoverVulkanPresentation(true);
    EXPECT_NE(vk::CurrentPresentation().surface, lost);
    EXPECT_FALSE(vk::SwapchainRebuild().surfaceLost);
    EXPECT_EQ(kit.swapchains.size(), 2u);
    EXPECT_EQ(LastSwapchain().oldSwapchain, VK_NULL_HANDLE) << "the old chain went with its surface";
    // A surface lost at creation waits for the next frame.
    kit.Fail("vkCreateSwapchainKHR", VK_ERROR_SURFACE_LOST_KHR, 0, 1);
    // Neither the window nor vsync has changed, so without this flag recovery would not reach the
    // scripted creation failure.
    vk::SwapchainRebuild().needsRebuild = true;
    RecoverVulkanPresentation(true);
    // Both flags stay set after the failure: one asks for another surface, the other for another
    // chain. The next call acts on both.
    EXPECT_TRUE(vk::SwapchainRebuild().surfaceLost);
    EXPECT_TRUE(vk::SwapchainRebuild().needsRebuild);
    RecoverVulkanPresentation(true);
    EXPECT_FALSE(vk::SwapchainRebuild().surfaceLost);
    EXPECT_NE(vk::CurrentPresentation().swapchain, VK_NULL_HANDLE);
}

TEST_F(PresentationRecoveryTest, AFailedRebuildThrowsWithItsLines) {
    struct Case {
        const char* name;
        std::function<void(FakeVulkan&)> script;
        std::vector<std::string> errors;
    };
    // The numbers are VkResult values. A refused view logs its own result, -1 (out of host
    // memory), while the outer line reports -3 (initialization failed). A surface without colour
    // attachment use ends as -11 (format not supported). A lost device passes through as -4, with
    // no inner line.
    const Case cases[] = {
        {"view refused",
         [](FakeVulkan& k) { k.Fail("vkCreateImageView", VK_ERROR_OUT_OF_HOST_MEMORY); },
         {"Vulkan: create swapchain image view failed (-1)", "Vulkan: recreate swapchain failed (-3)"}},
        {"no colour attachment",
         [](FakeVulkan& k) { k.surfaceCapabilities.supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_DST_BIT; },
         {"Vulkan: the surface cannot be used as a color attachment",
          "Vulkan: recreate swapchain failed (-11)"}},
        {"device lost at creation",
         [](FakeVulkan& k) { k.Fail("vkCreateSwapchainKHR", VK_ERROR_DEVICE_LOST); },
         {"Vulkan: recreate swapchain failed (-4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BringUp());
        // Drops the lines written during bring-up, so the comparison below sees those of the
        // recovery.
        TakeLog();
        c.script(kit);
        try {
            RecoverVulkanPresentation(true);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // The exception text is the same for all three cases; the cause is found in the log
            // lines alone.
            EXPECT_STREQ(error.what(), "Vulkan presentation recovery failed");
        }
        EXPECT_EQ(TakeLines("[error]"), c.errors);
        vk::Shutdown();
        // The kit is shared by the cases, so altered capabilities and scripted failures must be
        // undone here, or the next bring-up and recovery would meet them too. Scripting VK_SUCCESS
        // cancels a failure.
        kit.surfaceCapabilities = FakeVulkan::DefaultSurfaceCapabilities();
        kit.Fail("vkCreateImageView", VK_SUCCESS);
        kit.Fail("vkCreateSwapchainKHR", VK_SUCCESS);
    }
}

// The front end's Vulkan frame on the fake kit with Direct3D 9 scripted: a lost surface whose
// replacement the present queue cannot use ends in Direct3D 9 within the frame.
TEST_F(PresentationRecoveryTest, AnUnpresentableReplacementSurfaceEndsInDirect3D9) {
    FrontEndState state;
    // The Vulkan entries stay real and run on the fake kit; the two Direct3D 9 entries are
    // replaced by scripted ones that record their calls.
    Engine::Render::FrontEndBackends backends = Engine::Render::RealBackends();
    const Engine::Render::FrontEndBackends& scripted = ScriptedBackends();
    backends.dx9Activate = scripted.dx9Activate;
    backends.dx9Restore = scripted.dx9Restore;
    // The front end now points at a local variable, so the previous table has to be put back
    // before this test returns.
    const Engine::Render::FrontEndBackends* previous = Engine::Render::SetBackendsForTesting(&backends);
    Script() = {};
    ASSERT_TRUE(BringUp());
    Engine::Render::SetActiveBackend(Engine::Render::BackendVulkan);
    RecoverVulkanPresentation(false);
    TakeLog();
    vk::SwapchainRebuild().surfaceLost = true;
    // Withdrawn after the first swapchain was built, so bring-up and the first recovery succeed
    // and the replacement surface is the first one the chosen queue cannot present to.
    kit.adapters[0].families[0].present = false;
    int uiCalls = 0;
    const bool drawn = Engine::Render::RenderVulkanFrame(
        nullptr, [&uiCalls](Engine::Render::UIFrame&) { ++uiCalls; }, false);
    // The fallback is complete within this one call: it reports that nothing was drawn, the UI
    // callback has not run, and the active backend is already Direct3D 9.
    EXPECT_FALSE(drawn);
    EXPECT_EQ(uiCalls, 0);
    EXPECT_EQ(Engine::Render::ActiveBackend(), Engine::Render::BackendDirect3D9);
    EXPECT_EQ(Script().calls, std::vector<std::string>{"dx9 activate"});
    // The first line gives the cause; the second carries the text of the exception thrown by
    // recovery, which the front end caught and turned into the switch.
    EXPECT_EQ(TakeLines("[error]"),
              (std::vector<std::string>{
                  "Vulkan: the selected queue cannot present to the replacement SDL surface",
                  "renderer: Vulkan failed: Vulkan presentation recovery failed; returning to Direct3D 9"}));
    EXPECT_EQ(vk::Context().device, VK_NULL_HANDLE) << "Vulkan was shut down";
    Engine::Render::SetBackendsForTesting(previous);
    Script() = {};
}

} // namespace
