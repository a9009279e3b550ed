// Reads a colour target of the Vulkan backend back to the host (for GPU tests): the image is copied
// through a one-time command buffer and its pixels returned as 0xAARRGGBB, rows top first. The target is
// left in the layout it was in.
#pragma once

#include "render/vulkan/ColorTarget.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Empty (with a test failure) when the copy fails. Formats: R8G8B8A8 and B8G8R8A8, UNORM or sRGB.
std::vector<std::uint32_t> ReadColorTarget(Engine::Render::Vulkan::ColorTarget& target, VkFormat format);

} // namespace Karnwick::Testing
