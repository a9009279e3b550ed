#include "render/vulkan/PassSteps.h"

#include "render/vulkan/Pipelines.h"

namespace Engine::Render::Vulkan {

void BeginColorStep(DeviceContext& context, VkCommandBuffer commands, VkImageView view, VkExtent2D extent,
                    VkAttachmentLoadOp load) {
    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = load;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
    SetViewportAndScissor(context, commands, extent);
}

void ColorWriteBarrier(DeviceContext& context, VkCommandBuffer commands) {
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

StageConstants::StageConstants(VkFormat format, std::uint32_t stage)
    : data{IsSrgbFormat(format) ? VK_TRUE : VK_FALSE, stage},
      entries{{0, 0, sizeof(VkBool32)}, {1, 4, sizeof(std::uint32_t)}} {
    info.mapEntryCount = 2;
    info.pMapEntries = entries;
    info.dataSize = sizeof(data);
    info.pData = &data;
}

} // namespace Engine::Render::Vulkan
