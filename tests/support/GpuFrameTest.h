// GPU tests of whole Vulkan frames: the fixture skips outside the GPU entry and gives the test a
// swapchain of the main window's size; ChannelsNear compares two 0xAARRGGBB colours channel by channel.
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class GpuFrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the pixels (the extent's size) to test-images as <name>.png.
    void WritePicture(const std::vector<std::uint32_t>& pixels, const std::string& name) const;

    VkExtent2D extent_{};
};

// Each channel within `tolerance` steps.
::testing::AssertionResult ChannelsNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 1);

} // namespace Karnwick::Testing
