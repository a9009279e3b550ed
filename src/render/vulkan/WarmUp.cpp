/*
 * Uploads world textures and geometry ahead of their first use, in slices limited by time.
 * WarmUpSlice records into the warm-up command buffer, submits it and waits for the GPU before
 * returning. WarmUpStep does the recording: it pulls batches from the shared work lists until none
 * are left or the budget has run out. Calling WarmUpSlice for as long as it returns true works
 * through the whole queue.
 */
#include "render/WarmUpQueue.h"
#include "render/WorldWarmUp.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Scene.h"

namespace Engine::Render::Vulkan {

// The time is checked after a batch, so even a tiny budget makes progress by one batch, and a
// slice can overrun by the length of its last one. A budget of 0 means no limit. True can also
// come back when the last batch ended past the deadline; the next call then finds nothing and
// returns false.
bool WarmUpStep(VkCommandBuffer commands, std::uint64_t serial, std::uint64_t budgetNs) {
    const std::uint64_t deadline = WarmUpNow() + budgetNs;
    DeviceContext& context = Context();
    WarmUpWorkLists& work = WarmUpWork();
    bool remains = false;
    while (WarmUpSceneGeometry()) {
        for (const MaterialRecord& layer : work.layers)
            for (const TextureSource* texture : {&layer.texture, &layer.secondTexture, &layer.projectorTexture})
                if (texture->data)
                    TextureCache::Acquire(Scene::Textures(), context, commands, *texture, serial,
                                          SamplingOptions{});
        for (const auto& geometry : work.geometries)
            Scene::AcquireGeometry(context, commands, geometry, serial);
        if (budgetNs != 0 && WarmUpNow() >= deadline) {
            remains = true;
            break;
        }
    }
    Scene::FinishGeometryUploads(context, commands);
    work.geometries.clear();
    return remains;
}

bool WarmUpSlice(std::uint64_t budgetNs) {
    DeviceContext& context = Context();
    FrameState& frames = Frames();
    if (context.device == VK_NULL_HANDLE || frames.warmUpCommandBuffer == VK_NULL_HANDLE)
        return false;
    const DeviceTable& table = context.deviceTable;
    VkCommandBuffer commands = frames.warmUpCommandBuffer;
    // Resetting the pool requires that its commands are no longer running, which the fence wait at
    // the end of the previous slice ensures.
    if (!CheckResult(table.vkResetCommandPool(context.device, frames.warmUpCommandPool, 0),
                     "reset warm-up commands"))
        return false;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!CheckResult(table.vkBeginCommandBuffer(commands, &begin), "begin warm-up commands"))
        return false;
    // Resources are stamped with the serial after the last submitted one: with submittedSerial 41
    // they get 42. The slice does not advance the counter itself.
    const bool remains = WarmUpStep(commands, frames.submittedSerial + 1, budgetNs);
    if (!CheckResult(table.vkEndCommandBuffer(commands), "end warm-up commands"))
        return false;
    VkCommandBufferSubmitInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    buffer.commandBuffer = commands;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    if (!CheckResult(table.vkQueueSubmit2(context.graphicsQueue, 1, &submit, frames.warmUpFence),
                     "submit warm-up uploads"))
        return false;
    if (!CheckResult(table.vkWaitForFences(context.device, 1, &frames.warmUpFence, VK_TRUE, UINT64_MAX),
                     "wait for warm-up uploads"))
        return false;
    // The fence must be unsignalled again before the next slice submits with it.
    if (!CheckResult(table.vkResetFences(context.device, 1, &frames.warmUpFence), "reset warm-up fence"))
        return false;
    return remains;
}

} // namespace Engine::Render::Vulkan
