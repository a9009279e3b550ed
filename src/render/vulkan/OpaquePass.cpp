/*
 * Records two passes over the scene frame's draw lists into a command buffer that the caller owns.
 * Each walks its list, finds material records through an item's firstMaterial and hands them to
 * Scene::DrawBatchItem with a less-or-equal depth test. The opaque pass has to be recorded first,
 * because the lightmap pass draws over the colour and depth it leaves in the same slot.
 */
#include "render/vulkan/OpaquePass.h"

#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ScenePrepare.h"

namespace Engine::Render::Vulkan {

namespace OpaquePass {

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // Depth writes can happen in the early or the late fragment tests, so both stages are named on
    // each side; earlier writes to this image finish before this pass touches it.
    barrier.srcStageMask = barrier.dstStageMask =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask =
        VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // An undefined old layout lets the transition work whatever state the image was left in. It
    // discards the contents, which costs nothing as the pass clears depth anyway.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = Scene::Gpu().frames[slot].depthImage;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);

    // Begun even when the opaque list is empty, so the clears still happen for the passes that
    // load these targets.
    Scene::BeginSceneRendering(context, commands, slot, color, extent, true);
    if (!frame.opaqueItems.empty()) {
        Scene::BeginDrawList(context, commands, extent, slot);
        VkPipeline bound = VK_NULL_HANDLE;
        for (std::uint32_t position = 0; position < frame.opaqueItems.size(); ++position) {
            const DrawItem& batch = frame.opaqueItems[position];
            for (std::uint32_t i = 0; i < batch.materialCount; ++i) {
                const std::uint32_t index = batch.firstMaterial + i;
                const MaterialRecord& item = frame.materials[index];
                const int perPixel = Scene::IsPerPixelTechnique(item.passKind) ? 2 : 0;
                // The index is 0 or 2 for the technique plus 0 or 1 for the class: a per-pixel
                // record with a nonzero passClass takes pipeline 2 + 1 = 3.
                Scene::BindIfNew(context, commands, Scene::Gpu().opaque[perPixel + (item.passClass == 0 ? 0 : 1)],
                                 bound);
                Scene::DrawBatchItem(context, commands, slot, batch, position, item, index,
                                     VK_COMPARE_OP_LESS_OR_EQUAL);
            }
        }
    }
    context.deviceTable.vkCmdEndRendering(commands);
}

} // namespace OpaquePass

namespace LightmapPass {

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame) {
    if (frame.lateItems.empty())
        return;
    Scene::BarrierBeforeLoad(context, commands,
                             VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                                 VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT);

    Scene::BeginSceneRendering(context, commands, slot, color, extent, false);
    context.deviceTable.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, Scene::Gpu().lightmap);
    Scene::BeginDrawList(context, commands, extent, slot);
    // Late positions continue after the three other lists: with 5, 3 and 2 items there, the first
    // late item is drawn as position 10. Skipped per-pixel items still use up their position.
    const auto before =
        static_cast<std::uint32_t>(frame.opaqueItems.size() + frame.items.size() + frame.haloItems.size());
    for (std::uint32_t position = 0; position < frame.lateItems.size(); ++position) {
        const DrawItem& batch = frame.lateItems[position];
        const MaterialRecord& item = frame.materials[batch.firstMaterial];
        if (!Scene::IsPerPixelTechnique(item.passKind))
            Scene::DrawBatchItem(context, commands, slot, batch, before + position, item, batch.firstMaterial,
                                 VK_COMPARE_OP_LESS_OR_EQUAL);
    }
    context.deviceTable.vkCmdEndRendering(commands);
}

} // namespace LightmapPass

} // namespace Engine::Render::Vulkan
