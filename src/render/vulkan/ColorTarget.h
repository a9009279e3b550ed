// A colour target: an image rendered to and then sampled, with a view in its own format for rendering
// and one in its UNORM counterpart for sampling, and the layout its last transition left it in.
#pragma once

#include "render/vulkan/Memory.h"

namespace Engine::Render::Vulkan {

// Layouts a colour target moves between.
inline constexpr VkImageLayout TargetUndefined = VK_IMAGE_LAYOUT_UNDEFINED;                 // 0
inline constexpr VkImageLayout TargetAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL; // 2
inline constexpr VkImageLayout TargetShaderRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL; // 5
inline constexpr VkImageLayout TargetCopySource = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;     // 6

// The UNORM counterpart of an sRGB swapchain format (43 to 37, 50 to 44, 57 to 51); every other
// format is its own.
VkFormat UnormCounterpart(VkFormat format);

struct ColorTarget {
    VkImage image = VK_NULL_HANDLE;
    MemoryRange allocation;
    VkImageView attachmentView = VK_NULL_HANDLE;
    VkImageView sampledView = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkImageLayout layout = TargetUndefined;

    // Creates the image, its memory and both views for the extent; the target must be empty. A failure
    // leaves what was made in the record for Destroy.
    static bool Resize(ColorTarget& target, DeviceContext& context, VkFormat format, VkExtent2D extent,
                       bool transferSource);
    static void Destroy(ColorTarget& target, DeviceContext& context);
    // Records the barrier into the new layout (attachment, shader read or copy source); nothing when
    // the target is already in shader-read layout and stays there.
    static void Transition(ColorTarget& target, DeviceContext& context, VkCommandBuffer commands,
                           VkImageLayout newLayout);
};

// The barrier Transition records.
VkImageMemoryBarrier2 TargetBarrier(VkImage image, VkImageLayout from, VkImageLayout to);

} // namespace Engine::Render::Vulkan
