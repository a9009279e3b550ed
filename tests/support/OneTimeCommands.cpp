/*
 * Runs a caller's GPU commands once, on the device and graphics queue of the context that
 * vk::Context() returns. A pool, a primary command buffer and a fence are made for the one call,
 * and the callback records into that buffer. The calling thread then blocks on the fence, so the
 * work has finished on the device when true comes back.
 */
#include "support/OneTimeCommands.h"

#include "render/vulkan/DeviceContext.h"

namespace Karnwick::Testing {

namespace vk = Engine::Render::Vulkan;

// The recorder gets a buffer already in the recording state and must not begin or end it, as both
// happen here.
bool SubmitOneTimeCommands(const std::function<bool(VkCommandBuffer)>& record) {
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
    bool done = false;
    // The steps are chained so that a failure, or false from the recorder, skips the rest and
    // nothing is submitted. The comma expression fills in the pool because its handle exists only
    // after the first step.
    if (table.vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool) == VK_SUCCESS &&
        (allocate.commandPool = pool, table.vkAllocateCommandBuffers(context.device, &allocate, &commands)) ==
            VK_SUCCESS &&
        table.vkCreateFence(context.device, &fenceInfo, nullptr, &fence) == VK_SUCCESS &&
        table.vkBeginCommandBuffer(commands, &begin) == VK_SUCCESS && record(commands)) {
        VkCommandBufferSubmitInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffer.commandBuffer = commands;
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        // The wait is limited to 5 seconds, given in nanoseconds; a timeout counts as failure.
        done = table.vkEndCommandBuffer(commands) == VK_SUCCESS &&
               table.vkQueueSubmit2(context.graphicsQueue, 1, &submit, fence) == VK_SUCCESS &&
               table.vkWaitForFences(context.device, 1, &fence, VK_TRUE, 5'000'000'000ull) == VK_SUCCESS;
    }
    if (fence)
        table.vkDestroyFence(context.device, fence, nullptr);
    // Destroying the pool also frees the command buffer allocated from it.
    if (pool)
        table.vkDestroyCommandPool(context.device, pool, nullptr);
    return done;
}

} // namespace Karnwick::Testing
