#include "support/ColorTargetReadback.h"

#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

namespace vk = Engine::Render::Vulkan;

std::vector<std::uint32_t> ReadColorTarget(vk::ColorTarget& target, VkFormat format) {
    vk::DeviceContext& context = vk::Context();
    const vk::DeviceTable& table = context.deviceTable;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context.graphicsFamily;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    std::vector<std::uint32_t> pixels;
    vk::ScreenReadback readback;
    const VkImageLayout layout = target.layout;
    if (table.vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool) == VK_SUCCESS &&
        (allocate.commandPool = pool, table.vkAllocateCommandBuffers(context.device, &allocate, &commands)) ==
            VK_SUCCESS &&
        table.vkCreateFence(context.device, &fenceInfo, nullptr, &fence) == VK_SUCCESS &&
        table.vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS) {
        // The capture expects colour-attachment layout and leaves it there.
        vk::ColorTarget::Transition(target, context, commands, vk::TargetAttachment);
        const bool captured = vk::ScreenReadback::Capture(readback, context, commands, target.image, format,
                                                          {target.width, target.height});
        if (layout == vk::TargetShaderRead)
            vk::ColorTarget::Transition(target, context, commands, vk::TargetShaderRead);
        VkCommandBufferSubmitInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffer.commandBuffer = commands;
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        if (captured && table.vkEndCommandBuffer(commands) == VK_SUCCESS &&
            table.vkQueueSubmit2(context.graphicsQueue, 1, &submit, fence) == VK_SUCCESS &&
            table.vkWaitForFences(context.device, 1, &fence, VK_TRUE, 5'000'000'000ull) == VK_SUCCESS) {
            const vk::MemoryRange& memory = readback.buffer.allocation;
            const VkMappedMemoryRange range = vk::AtomAlignedRange(memory, context.nonCoherentAtomSize);
            if (memory.coherent ||
                table.vkInvalidateMappedMemoryRanges(context.device, 1, &range) == VK_SUCCESS) {
                const auto* bytes = static_cast<const std::uint8_t*>(memory.mapped);
                const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
                pixels.resize(std::size_t{target.width} * target.height);
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    const std::uint8_t* p = bytes + i * 4;
                    const std::uint32_t red = bgra ? p[2] : p[0];
                    const std::uint32_t blue = bgra ? p[0] : p[2];
                    pixels[i] = std::uint32_t{p[3]} << 24 | red << 16 | std::uint32_t{p[1]} << 8 | blue;
                }
            }
        }
    }
    EXPECT_FALSE(pixels.empty()) << "the colour target could not be read back";
    vk::Buffer::Destroy(readback.buffer, context);
    if (fence)
        table.vkDestroyFence(context.device, fence, nullptr);
    if (pool)
        table.vkDestroyCommandPool(context.device, pool, nullptr);
    return pixels;
}

} // namespace Karnwick::Testing
