// A GPU-entry test of whole frames read back through the F12 capture: a swapchain of the window's size,
// the screenshot receiver swapped for one that keeps the pixels, and frames drawn in pairs (the captured
// one, then one that delivers it), each picture written to test-images.
#pragma once

#include "render/Screenshot.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Presentation.h"

#include "core/Window.h"
#include "support/GpuEnvironment.h"
#include "support/ScreenshotPixels.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Karnwick::Testing {

class CapturedFrameGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GpuEnvironment::Active())
            GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test";
        namespace vk = Engine::Render::Vulkan;
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        previous_ = Engine::Render::SetScreenshotReceiver(Keep);
        Pixels().clear();
    }
    void TearDown() override {
        if (!GpuEnvironment::Active())
            return;
        // A frame of no scene retires what the test's scenes left in the passes.
        EXPECT_TRUE(Engine::Render::Vulkan::RenderFrame(true, nullptr, {}, [](Engine::Render::SceneFrame&) {}));
        DestroyTestSwapchain();
        Engine::Render::SetScreenshotReceiver(previous_);
        Engine::Render::ScreenshotRequested() = false;
    }
    // The captured frame and the frame that delivers it, both of the scene, each waited for.
    void Capture(const Engine::Render::SceneFrameBuilder& scene, const std::string& picture) {
        namespace vk = Engine::Render::Vulkan;
        for (const bool capture : {true, false}) {
            Engine::Render::ScreenshotRequested() = capture;
            ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene));
            ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
        }
        ASSERT_EQ(Pixels().size(), std::size_t{extent_.width} * extent_.height);
        TestImage(extent_.width, extent_.height, Pixels()).Write(picture);
    }
    // The captured colour at a point given as fractions of the width and height.
    std::uint32_t At(float x, float y = 0.5f) const {
        return Pixels()[static_cast<std::size_t>(y * static_cast<float>(extent_.height)) * extent_.width +
                        static_cast<std::size_t>(x * static_cast<float>(extent_.width))];
    }

    VkExtent2D extent_{};

private:
    static std::vector<std::uint32_t>& Pixels() {
        static std::vector<std::uint32_t> pixels;
        return pixels;
    }
    static void Keep(const Engine::Render::ScreenshotImage& image) { Pixels() = ScreenshotPixels(image); }

    Engine::Render::ScreenshotReceiver previous_ = nullptr;
};

} // namespace Karnwick::Testing
