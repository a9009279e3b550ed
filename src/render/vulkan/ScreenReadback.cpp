/*
 * Copies a finished colour image into a host-readable buffer and later passes its pixels on as a
 * screenshot. Capture records the barriers and the copy into a command buffer, and Deliver reads
 * the mapped memory, so the GPU must have finished those commands before Deliver runs. The frame
 * slot's readback carries the buffer, size and format from one step to the other. Deliver releases
 * the buffer whether or not the pixels could be read.
 */
#include "core/Log.h"
#include "render/Screenshot.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Frame.h"

namespace Engine::Render::Vulkan {
namespace {

// These formats all take four bytes per texel, which the size and pitch arithmetic below relies
// on. A format of another texel size would need that arithmetic changed too.
bool CapturableFormat(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB ||
           format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

// Sets what both transitions share: one mip level, one layer, no queue family transfer. The stage
// and access masks stay zero, so the caller has to fill them in.
VkImageMemoryBarrier2 CaptureBarrier(VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

} // namespace

// The image must be in the colour attachment layout on entry and is returned to it by the second
// barrier. Every false return comes before the first recorded command, so a failure leaves the
// command buffer unchanged.
bool ScreenReadback::Capture(ScreenReadback& readback, DeviceContext& context, VkCommandBuffer commands,
                             VkImage image, VkFormat format, VkExtent2D extent) {
    // Tested before the old buffer is released, so a refused request keeps the earlier readback
    // intact.
    if (extent.width < 1 || extent.width > 65535 || extent.height < 1 || extent.height > 65535 ||
        !CapturableFormat(format))
        return false;
    Buffer::Destroy(readback.buffer, context);
    readback = {};
    // Widened before multiplying because the largest accepted extent overflows 32 bits: 65535 x
    // 65535 x 4 is 17179344900 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(extent.width) * extent.height * 4;
    if (!Buffer::Create(readback.buffer, context, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                        MemoryKind::Readback)) {
        Buffer::Destroy(readback.buffer, context);
        readback = {};
        return false;
    }
    readback.width = extent.width;
    readback.height = extent.height;
    readback.format = format;

    const DeviceTable& table = context.deviceTable;
    // Makes the colour writes finish and become visible to the copy before the layout changes.
    VkImageMemoryBarrier2 toSource =
        CaptureBarrier(image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    toSource.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    toSource.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    toSource.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    toSource.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &toSource;
    table.vkCmdPipelineBarrier2(commands, &dependency);

    // The row length and image height left at zero mean tightly packed rows, which is why Deliver
    // can use width x 4 as the pitch.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    table.vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                 readback.buffer.buffer, 1, &region);

    VkImageMemoryBarrier2 back =
        CaptureBarrier(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    back.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    back.srcAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    back.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    back.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    // Makes the copied bytes available to host reads; waiting for the GPU alone would not
    // guarantee that.
    VkBufferMemoryBarrier2 toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    toHost.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    toHost.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    toHost.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    toHost.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readback.buffer.buffer;
    toHost.size = VK_WHOLE_SIZE;
    // The image barrier count is still 1 from the first use of this structure, so one call issues
    // both barriers.
    dependency.pImageMemoryBarriers = &back;
    dependency.bufferMemoryBarrierCount = 1;
    dependency.pBufferMemoryBarriers = &toHost;
    table.vkCmdPipelineBarrier2(commands, &dependency);
    return true;
}

void ScreenReadback::Deliver(FrameSlot& slot) {
    DeviceContext& context = Context();
    ScreenReadback& readback = slot.readback;
    const MemoryRange& memory = readback.buffer.allocation;
    bool readable = memory.mapped && readback.width != 0 && readback.height != 0;
    // Non-coherent memory must be invalidated before the host reads it, on a range aligned to the
    // device's atom size. A failed invalidate takes the warning path instead of delivering stale
    // pixels.
    if (readable && !memory.coherent) {
        const VkMappedMemoryRange range = AtomAlignedRange(memory, context.nonCoherentAtomSize);
        readable = CheckResult(context.deviceTable.vkInvalidateMappedMemoryRanges(context.device, 1, &range),
                               "invalidate mapped memory");
    }
    if (readable) {
        ScreenshotImage image;
        // Points straight into the mapped buffer, so the buffer may only be destroyed after the
        // delivery below.
        image.pixels = memory.mapped;
        image.byteSize = static_cast<std::uint64_t>(readback.width) * readback.height * 4;
        image.width = readback.width;
        image.height = readback.height;
        image.pitch = static_cast<std::uint64_t>(readback.width) * 4;
        // Only the channel order is passed on: 0 for blue first, 1 for red first. UNORM and sRGB
        // give the same value.
        image.pixelFormat =
            readback.format == VK_FORMAT_B8G8R8A8_UNORM || readback.format == VK_FORMAT_B8G8R8A8_SRGB ? 0 : 1;
        ScreenshotImage::Deliver(image);
    } else {
        Log::Warn("Vulkan: F12 readback failed");
    }
    // Cleared on success and failure alike, so a failed readback is not tried again.
    slot.readbackPending = false;
    Buffer::Destroy(readback.buffer, context);
    readback = {};
}

} // namespace Engine::Render::Vulkan
