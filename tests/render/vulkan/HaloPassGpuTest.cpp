// Halos on lavapipe with the validation layer watching: a tested halo in the open is black in its first
// two frames and lit from its third, one behind a wall stays black; read back through the F12 capture
// and written to test-images.
#include "render/Screenshot.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/Presentation.h"

#include "core/Window.h"
#include "support/GpuEnvironment.h"
#include "support/ScreenshotPixels.h"
#include "support/SceneFrameBuilder.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

std::vector<std::uint32_t> haloShot; // 0xFFRRGGBB
void KeepHaloShot(const Engine::Render::ScreenshotImage& image) {
    haloShot = ScreenshotPixels(image);
}

class HaloPassGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GpuEnvironment::Active())
            GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test";
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        previous_ = Engine::Render::SetScreenshotReceiver(KeepHaloShot);
        haloShot.clear();
    }
    void TearDown() override {
        if (!GpuEnvironment::Active())
            return;
        DestroyTestSwapchain();
        Engine::Render::SetScreenshotReceiver(previous_);
        Engine::Render::ScreenshotRequested() = false;
    }
    // One frame with an F12 capture, waited for; the capture is delivered by the next frame's start.
    void Draw(const Engine::Render::SceneFrameBuilder& scene, bool capture) {
        Engine::Render::ScreenshotRequested() = capture;
        ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene));
        ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    }
    std::uint32_t At(float x, float y) const {
        return haloShot[static_cast<std::size_t>(y * static_cast<float>(extent_.height)) * extent_.width +
                        static_cast<std::size_t>(x * static_cast<float>(extent_.width))];
    }

    VkExtent2D extent_{};
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
};

// A grey floor at depth 0.75, a blue wall over the right half at depth 0.25, and two tested white
// halos at depth 0.5 added over them: the left one in the open, the right one behind the wall.
void HaloScene(Engine::Render::SceneFrame& scene) {
    SceneFrameBuilder builder(scene.width, scene.height);
    const auto quad = [&](float left, float right, float z, std::uint32_t colour) {
        builder.Triangles({SceneFrameBuilder::Vertex(left, -1, z, colour), SceneFrameBuilder::Vertex(right, -1, z, colour),
                           SceneFrameBuilder::Vertex(left, 1, z, colour), SceneFrameBuilder::Vertex(right, 1, z, colour)},
                          {0, 1, 2, 2, 1, 3}, {Engine::Render::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
        builder.LastItem().cullMode = 0;
    };
    quad(-1, 1, 0.75f, 0xFF404040u);
    quad(0, 1, 0.25f, 0xFF800000u);
    builder.Halo(1, 10, true, -0.5f, 0.0f, 0.5f, 0.25f, 0xFFFFFFFFu);
    builder.Halo(1, 11, true, 0.5f, 0.0f, 0.5f, 0.25f, 0xFFFFFFFFu);
    scene = builder.Take();
}

TEST_F(HaloPassGpuTest, AVisibleHaloIsLitFromItsThirdFrameAndAHiddenOneStaysBlack) {
    const std::uint32_t floor = 0xFF404040u, wall = 0xFF000080u, white = 0xFFFFFFFFu;
    for (int frame = 1; frame <= 3; ++frame) {
        Draw(HaloScene, true);
        Draw(HaloScene, false); // delivers the capture
        ASSERT_EQ(haloShot.size(), std::size_t{extent_.width} * extent_.height);
        const std::uint32_t expected = frame == 1 ? floor : white;
        EXPECT_EQ(At(0.25f, 0.5f), expected) << "frame " << (2 * frame - 1);
        EXPECT_EQ(At(0.75f, 0.5f), wall) << "behind the wall";
        EXPECT_EQ(At(0.1f, 0.1f), floor);
        EXPECT_EQ(At(0.9f, 0.1f), wall);
        TestImage(extent_.width, extent_.height, haloShot).Write("vulkan-halo-frame-" + std::to_string(2 * frame - 1));
    }
    EXPECT_EQ(vk::HaloPass::Current().visibility.size(), 2u);
}

} // namespace
