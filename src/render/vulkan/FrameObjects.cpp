/*
 * Creates and destroys the command, semaphore and fence objects of the frame slots and the
 * separate warm-up set, and holds the state that Frames hands out. The objects come from the
 * context's device and graphics family, so creation follows device selection; destruction must
 * come before the device goes and after the GPU has finished. A failed creation leaves partly
 * filled state, which DestroyFrameObjects accepts because it tests the handles.
 */
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Frame.h"

namespace Engine::Render::Vulkan {
namespace {

FrameState frameState;

bool CreateCommandPoolAndBuffer(DeviceContext& context, VkCommandPool& pool, VkCommandBuffer& commands,
                                const char* poolLabel, const char* bufferLabel) {
    const DeviceTable& table = context.deviceTable;
    // No flags are set, so the command buffer cannot be reset on its own; resetting the whole pool
    // makes it recordable again.
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context.graphicsFamily;
    if (!CheckResult(table.vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool), poolLabel))
        return false;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    return CheckResult(table.vkAllocateCommandBuffers(context.device, &allocate, &commands), bufferLabel);
}

// Slot fences start signalled, so waiting for a slot that was never submitted returns at once. The
// warm-up fence starts unsignalled, since it is waited on only after a submission.
bool CreateFence(DeviceContext& context, bool signalled, VkFence& fence, const char* label) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = signalled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
    return CheckResult(context.deviceTable.vkCreateFence(context.device, &info, nullptr, &fence), label);
}

} // namespace

FrameState& Frames() {
    return frameState;
}

bool CreateFrameObjects(DeviceContext& context) {
    for (FrameSlot& slot : frameState.slots) {
        if (!CreateCommandPoolAndBuffer(context, slot.commandPool, slot.commandBuffer,
                                        "create frame command pool", "allocate frame commands"))
            return false;
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        if (!CheckResult(context.deviceTable.vkCreateSemaphore(context.device, &semaphore, nullptr,
                                                               &slot.acquireSemaphore),
                         "create acquire semaphore") ||
            !CreateFence(context, true, slot.fence, "create frame fence"))
            return false;
    }
    return CreateCommandPoolAndBuffer(context, frameState.warmUpCommandPool, frameState.warmUpCommandBuffer,
                                      "create warm-up command pool", "allocate warm-up commands") &&
           CreateFence(context, false, frameState.warmUpFence, "create warm-up fence");
}

void DestroyFrameObjects(DeviceContext& context, bool deliver) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        // Deliver reads the readback buffer, so it must run before the buffer is destroyed. With
        // deliver false, a pending capture is dropped here.
        for (FrameSlot& slot : frameState.slots) {
            if (deliver && slot.readbackPending)
                ScreenReadback::Deliver(slot);
            Buffer::Destroy(slot.readback.buffer, context);
            slot.readback = {};
        }
        for (FrameSlot& slot : frameState.slots) {
            if (slot.fence)
                table.vkDestroyFence(context.device, slot.fence, nullptr);
            if (slot.acquireSemaphore)
                table.vkDestroySemaphore(context.device, slot.acquireSemaphore, nullptr);
            // Destroying the pool also frees the command buffer allocated from it.
            if (slot.commandPool)
                table.vkDestroyCommandPool(context.device, slot.commandPool, nullptr);
        }
        if (frameState.warmUpFence)
            table.vkDestroyFence(context.device, frameState.warmUpFence, nullptr);
        if (frameState.warmUpCommandPool)
            table.vkDestroyCommandPool(context.device, frameState.warmUpCommandPool, nullptr);
    }
    // Done without a device too. Both serials return to 0, so the next frame recorded is serial 1
    // in slot 0.
    frameState = FrameState{};
}

} // namespace Engine::Render::Vulkan
