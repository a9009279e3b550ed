/*
 * Creates and destroys images that are rendered to and later sampled, and records the layout
 * changes between those uses. Resize builds the image with its two views, and Transition then
 * moves it from the layout stored in the target to the one asked for, using the barrier that
 * TargetBarrier works out from the two layouts alone. The stored layout is the only link between
 * successive transitions, so a layout change recorded by other means would leave it stale.
 */
#include "render/vulkan/ColorTarget.h"

#include "render/vulkan/CheckResult.h"

namespace Engine::Render::Vulkan {
namespace {

// Makes a view of the single mip level and layer. The format must be the image's own or one from
// the format list given at its creation.
bool CreateView(DeviceContext& context, VkImage image, VkFormat format, VkImageView& view,
                const char* label) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return CheckResult(context.deviceTable.vkCreateImageView(context.device, &info, nullptr, &view), label);
}

} // namespace

// Viewing the same texels as UNORM makes the sampler return the stored values without the
// sRGB-to-linear conversion.
VkFormat UnormCounterpart(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8G8B8A8_SRGB:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case VK_FORMAT_B8G8R8A8_SRGB:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        return VK_FORMAT_A8B8G8R8_UNORM_PACK32;
    default:
        return format;
    }
}

// Handles already in the target would be overwritten and lost, so Destroy comes before resizing an
// existing one.
bool ColorTarget::Resize(ColorTarget& target, DeviceContext& context, VkFormat format, VkExtent2D extent,
                         bool transferSource) {
    const VkFormat sampledFormat = UnormCounterpart(format);
    const VkFormat formats[2] = {format, sampledFormat};
    VkImageFormatListCreateInfo formatList{};
    formatList.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO;
    // An sRGB format lists itself and its UNORM counterpart; any other format lists one entry,
    // because both views then share it. Naming the formats lets the driver avoid planning for
    // arbitrary reinterpretation.
    formatList.viewFormatCount = sampledFormat != format ? 2 : 1;
    formatList.pViewFormats = formats;

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.pNext = &formatList;
    // Vulkan demands the mutable flag for a view whose format differs from the image's.
    info.flags = sampledFormat != format ? VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT : 0;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                 (transferSource ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!CheckResult(context.deviceTable.vkCreateImage(context.device, &info, nullptr, &target.image),
                     "create color target"))
        return false;
    if (!BindImageMemory(context, target.image, true, target.allocation))
        return false;
    if (!CreateView(context, target.image, format, target.attachmentView, "create color attachment") ||
        !CreateView(context, target.image, sampledFormat, target.sampledView, "create color sampled view"))
        return false;
    // Recorded only once both views exist, so a target that failed partway keeps its old size of
    // zero.
    target.width = extent.width;
    target.height = extent.height;
    return true;
}

// The views go before the image and the image before its memory, since each depends on the next.
// The reset also puts the layout back to undefined, which is where a new image starts.
void ColorTarget::Destroy(ColorTarget& target, DeviceContext& context) {
    const DeviceTable& table = context.deviceTable;
    if (target.attachmentView)
        table.vkDestroyImageView(context.device, target.attachmentView, nullptr);
    if (target.sampledView)
        table.vkDestroyImageView(context.device, target.sampledView, nullptr);
    if (target.image)
        table.vkDestroyImage(context.device, target.image, nullptr);
    FreeMemory(context, target.allocation);
    target = {};
}

VkImageMemoryBarrier2 TargetBarrier(VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // From the undefined layout neither branch applies: the source masks stay zero, so the barrier
    // waits for nothing and the old contents may be discarded.
    if (from == TargetCopySource) {
        // Only read by a copy: the copy must be done before anything writes.
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    } else if (from != TargetUndefined) {
        // One source scope serves both the attachment and the shader-read layout: it waits for
        // earlier colour writes as well as for fragment shaders still sampling the image.
        barrier.srcStageMask =
            VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    }
    if (to == TargetShaderRead) {
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    } else if (to == TargetCopySource) {
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    } else {
        // Any other layout is treated as the attachment. Read access is included because blending
        // and loading read the existing colour.
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    }
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No queue ownership changes hands; the barrier only orders work and changes the layout.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

void ColorTarget::Transition(ColorTarget& target, DeviceContext& context, VkCommandBuffer commands,
                             VkImageLayout newLayout) {
    // Two reads in a row need no ordering. Attachment to attachment still gets a barrier, because
    // the second pass must see the first one's writes.
    if (target.layout == TargetShaderRead && newLayout == TargetShaderRead)
        return;
    const VkImageMemoryBarrier2 barrier = TargetBarrier(target.image, target.layout, newLayout);
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
    // Updated when the barrier is recorded, not when it runs, so the command buffers must execute
    // in the order they were recorded.
    target.layout = newLayout;
}

} // namespace Engine::Render::Vulkan
