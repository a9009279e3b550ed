// The front end's Vulkan frames on lavapipe under Xvfb with the validation layer watching: the swapchain
// built and rebuilt by the front end as the window is resized, vsync toggled and the window minimised,
// and an F12 screenshot written as a JPEG, read back from its file and kept as a PNG in test-images.
#include "FrontEndFixture.h"

#include "core/config/Settings.h"
#include "render/Screenshot.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Presentation.h"
#include "support/GpuEnvironment.h"
#include "support/JpegFiles.h"
#include "support/TempFolder.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"
#include "support/UiFrameBuilder.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace render = Engine::Render;

// Draws real Vulkan frames through the front end and checks the swapchain and the screenshot file
// that result. SetUp installs a copy of the real backend table with two Direct3D 9 entries
// scripted, selects Vulkan directly instead of starting the renderer, and marks the swapchain for
// rebuilding so that the first frame builds it. The window, the settings and the script are shared
// by the whole process, so TearDown puts them back. It also fails the test if a scripted Direct3D
// 9 entry was called.
class FrontEndGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KARNWICK_REQUIRE_GPU();
        window_ = Engine::Platform::MainWindow();
        SDL_GetWindowSize(window_, &width_, &height_);
        state_ = std::make_unique<FrontEndState>();
        // A copy held by the fixture, because the front end is given its address and the real
        // table must stay unchanged.
        backends_ = render::RealBackends();
        // A fallback would fail the test: Direct3D 9 is scripted and only noted.
        backends_.dx9Activate = ScriptedBackends().dx9Activate;
        backends_.dx9Restore = ScriptedBackends().dx9Restore;
        previous_ = render::SetBackendsForTesting(&backends_);
        Script() = {};
        render::SetActiveBackend(render::BackendVulkan);
        vk::SwapchainRebuild().needsRebuild = true;
    }
    // GoogleTest runs TearDown even when SetUp ended early. An unset state_ then means that
    // nothing was installed and nothing is to be undone.
    void TearDown() override {
        if (!state_)
            return;
        DestroyTestSwapchain(); // the other GPU tests build their own
        render::SetBackendsForTesting(previous_);
        // The swapchain test may leave the window minimised, so it is restored before its size is
        // set.
        SDL_RestoreWindow(window_);
        SDL_SetWindowSize(window_, width_, height_);
        WaitForSize(width_, height_);
        Engine::Config::CurrentSettings().video.vsyncEnabled = false;
        state_.reset();
        // Only the two scripted Direct3D 9 entries write to this list here, so any line in it
        // means a fallback happened.
        EXPECT_TRUE(Script().calls.empty()) << "no fallback to Direct3D 9";
        Script() = {};
    }
    // Waits (at most a second) until the window system reports the size.
    void WaitForSize(int width, int height) {
        // 100 polls of 10 ms each. Running out of time is not reported here; in the resize test
        // the extent checks would then fail. Pumping events lets SDL take in the window system's
        // answer between polls.
        for (int i = 0; i < 100; ++i) {
            const vk::WindowState state = vk::ReadWindowState(window_);
            if (state.width == static_cast<std::uint32_t>(width) &&
                state.height == static_cast<std::uint32_t>(height))
                return;
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool Frame(const render::UICallback& ui) { return render::RenderVulkanFrame(nullptr, ui, false); }

    SDL_Window* window_ = nullptr;
    int width_ = 0, height_ = 0;
    std::unique_ptr<FrontEndState> state_;
    render::FrontEndBackends backends_;
    const render::FrontEndBackends* previous_ = nullptr;
};

TEST_F(FrontEndGpuTest, TheSwapchainFollowsTheWindowAndVsync) {
    const render::UICallback ui = UiFiller({{{}, 0.0f, 0.0f, 1.0f, 1.0f, 0xFF2060A0u}});
    ASSERT_TRUE(Frame(ui));
    // Held by reference, so the later checks read the state left by the latest frame.
    const vk::Presentation& presentation = vk::CurrentPresentation();
    ASSERT_NE(presentation.swapchain, VK_NULL_HANDLE);
    EXPECT_FALSE(vk::SwapchainRebuild().needsRebuild);
    EXPECT_FALSE(vk::SwapchainRebuild().builtVsync);

    SDL_SetWindowSize(window_, width_ + 16, height_ + 8);
    WaitForSize(width_ + 16, height_ + 8);
    ASSERT_TRUE(Frame(ui));
    EXPECT_EQ(presentation.extent.width, static_cast<std::uint32_t>(width_ + 16));
    EXPECT_EQ(presentation.extent.height, static_cast<std::uint32_t>(height_ + 8));

    // Only vsync changes between this handle and the next frame, so a different handle shows that
    // the setting alone causes a rebuild.
    const VkSwapchainKHR before = presentation.swapchain;
    Engine::Config::CurrentSettings().video.vsyncEnabled = true;
    ASSERT_TRUE(Frame(ui));
    EXPECT_TRUE(vk::SwapchainRebuild().builtVsync);
    EXPECT_NE(presentation.swapchain, before);

    SDL_MinimizeWindow(window_);
    SDL_PumpEvents();
    // The window system may ignore the request to minimise, so this part runs only if the state
    // reports it.
    if (vk::ReadWindowState(window_).minimized) {
        const VkSwapchainKHR kept = presentation.swapchain;
        // The same kind of change forced a rebuild above. Here the handle must stay, which shows
        // that a minimised window is dealt with before the settings are compared.
        Engine::Config::CurrentSettings().video.vsyncEnabled = false;
        // A skipped frame also returns true, so true does not prove that anything was drawn.
        ASSERT_TRUE(Frame(ui)) << "a minimised window skips the frame";
        EXPECT_EQ(presentation.swapchain, kept) << "and rebuilds nothing";
    }
}

TEST_F(FrontEndGpuTest, F12WritesAJpegOfTheFrame) {
    TempFolder folder;
    const render::UICallback ui =
        UiFiller({{{}, 0.0f, 0.0f, 0.5f, 1.0f, 0xFFC02020u}, {{}, 0.5f, 0.0f, 1.0f, 1.0f, 0xFF20C040u}});
    render::Flags().screenshotRequest = true;
    ASSERT_TRUE(Frame(ui));
    // The request is used up by the frame that records the capture, although the file appears only
    // after a later frame.
    EXPECT_FALSE(render::Flags().screenshotRequest);
    // The GPU must have finished the first frame before the next one can deliver its pixels;
    // waiting here makes the second frame certain to find them ready.
    ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    ASSERT_TRUE(Frame(ui)); // delivers the capture
    std::vector<std::filesystem::path> files;
    // Iterating a missing folder would throw. With this check, a missing screenshot fails the
    // count below instead.
    if (std::filesystem::exists(folder / "screenshots"))
        for (const auto& entry : std::filesystem::directory_iterator(folder / "screenshots"))
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".jpg");
    DecodedImage image;
    ASSERT_TRUE(DecodeImageFile(files[0], image));
    const vk::Presentation& presentation = vk::CurrentPresentation();
    ASSERT_EQ(image.width, presentation.extent.width);
    ASSERT_EQ(image.height, presentation.extent.height);
    // Packs three bytes per pixel into one opaque ARGB word: C0, 20, 20 becomes 0xFFC02020.
    std::vector<std::uint32_t> argb(image.rgb.size() / 3);
    for (std::size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | std::uint32_t{image.rgb[i * 3]} << 16 |
                  std::uint32_t{image.rgb[i * 3 + 1]} << 8 | image.rgb[i * 3 + 2];
    // Written before the colours are checked, so the picture is kept even when they are wrong.
    TestImage(image.width, image.height, argb).Write("front-end-f12");
    // Away from the seam, within JPEG's tolerance; the UI pass keeps red, green and blue to even values.
    const auto expectNear = [&](std::uint32_t x, std::uint32_t y, int red, int green, int blue) {
        // Three bytes per pixel, rows without padding: in an image 64 wide, pixel (16, 2) starts
        // at (2 * 64 + 16) * 3 = 432.
        const std::uint8_t* p = &image.rgb[(std::size_t{y} * image.width + x) * 3];
        EXPECT_NEAR(p[0], red, 8) << x << "," << y;
        EXPECT_NEAR(p[1], green, 8) << x << "," << y;
        EXPECT_NEAR(p[2], blue, 8) << x << "," << y;
    };
    // The two rectangles meet at half the width, so a quarter and three quarters are the middles
    // of each. At a width of 64 that is x = 16 and x = 48, with the seam at 32.
    expectNear(image.width / 4, image.height / 2, 0xC0, 0x20, 0x20);
    expectNear(image.width * 3 / 4, image.height / 2, 0x20, 0xC0, 0x40);
}

} // namespace
