/*
 * Copies a colour target into host memory and returns its pixels as 0xAARRGGBB words. One-time
 * commands change the image's layout and record the copy; the mapped buffer is decoded on the CPU
 * once they succeed. A failure on the way fails the running test and gives an empty list.
 */
#include "support/ColorTargetReadback.h"

#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "support/OneTimeCommands.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

namespace vk = Engine::Render::Vulkan;

std::vector<std::uint32_t> ReadColorTarget(vk::ColorTarget& target, VkFormat format) {
    vk::DeviceContext& context = vk::Context();
    const vk::DeviceTable& table = context.deviceTable;
    std::vector<std::uint32_t> pixels;
    vk::ScreenReadback readback;
    // Saved first, because the transition below changes the target's layout. Only a shader-read
    // target is moved back afterwards.
    const VkImageLayout layout = target.layout;
    const bool done = SubmitOneTimeCommands([&](VkCommandBuffer commands) {
        // The capture expects colour-attachment layout and leaves it there.
        vk::ColorTarget::Transition(target, context, commands, vk::TargetAttachment);
        const bool captured = vk::ScreenReadback::Capture(readback, context, commands, target.image, format,
                                                          {target.width, target.height});
        if (layout == vk::TargetShaderRead)
            vk::ColorTarget::Transition(target, context, commands, vk::TargetShaderRead);
        return captured;
    });
    if (done) {
        const vk::MemoryRange& memory = readback.buffer.allocation;
        const VkMappedMemoryRange range = vk::AtomAlignedRange(memory, context.nonCoherentAtomSize);
        // Memory that is not coherent must be invalidated before the CPU reads it, or stale bytes
        // could be seen.
        if (memory.coherent || table.vkInvalidateMappedMemoryRanges(context.device, 1, &range) == VK_SUCCESS) {
            const auto* bytes = static_cast<const std::uint8_t*>(memory.mapped);
            const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
            pixels.resize(std::size_t{target.width} * target.height);
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const std::uint8_t* p = bytes + i * 4;
                // Bytes 10 20 30 FF (hex) become 0xFF302010 in a BGRA format and 0xFF102030
                // otherwise. Any format given must have four bytes a pixel.
                const std::uint32_t red = bgra ? p[2] : p[0];
                const std::uint32_t blue = bgra ? p[0] : p[2];
                pixels[i] = std::uint32_t{p[3]} << 24 | red << 16 | std::uint32_t{p[1]} << 8 | blue;
            }
        }
    }
    EXPECT_FALSE(pixels.empty()) << "the colour target could not be read back";
    // Runs after failures too, since the expectation above does not end the function.
    vk::Buffer::Destroy(readback.buffer, context);
    return pixels;
}

} // namespace Karnwick::Testing
