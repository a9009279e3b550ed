/*
 * Gives each GPU test a swapchain of the main window's size and destroys it afterwards, with
 * helpers to write a picture and compare colours.
 */
#include "support/GpuFrameTest.h"

#include "core/Window.h"
#include "render/vulkan/Presentation.h"
#include "support/GpuEnvironment.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"

#include <cstdlib>

namespace Karnwick::Testing {

void GpuFrameTest::SetUp() {
    KARNWICK_REQUIRE_GPU();
    const Engine::Render::Vulkan::WindowState window =
        Engine::Render::Vulkan::ReadWindowState(Engine::Platform::MainWindow());
    extent_ = {window.width, window.height};
    ASSERT_TRUE(BuildTestSwapchain(extent_));
}

void GpuFrameTest::TearDown() {
    // TearDown runs even when SetUp skipped the test, and then no swapchain was built.
    if (GpuEnvironment::Active())
        DestroyTestSwapchain();
}

void GpuFrameTest::WritePicture(const std::vector<std::uint32_t>& pixels, const std::string& name) const {
    TestImage(extent_.width, extent_.height, pixels).Write(name);
}

::testing::AssertionResult ChannelsNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    // Compares the four bytes separately, so a difference cannot carry into the next channel. With
    // a tolerance of 2, 0x80 matches 0x82 but not 0x83.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace Karnwick::Testing
