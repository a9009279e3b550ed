/*
 * Records the current ImGui draw data into a command buffer. RecordImGuiVulkan first does the work
 * that may not happen inside dynamic rendering (font copy, barriers) and fills the slot's vertex
 * and index buffers, then opens the rendering, lets SetUpRenderState bind the common state and
 * issues one indexed draw per visible command. All lists share the slot's two buffers, so the
 * upload and the draw loop must walk them in the same order. The GPU must be done with a slot
 * before it is passed in again, because its buffers are overwritten or replaced at once.
 */
#include "render/vulkan/Frame.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/ImGuiVulkanState.h"
#include "render/vulkan/Pipelines.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace Engine::Render::Vulkan {
namespace {

using ImGuiVulkanRenderer::State;

// A host-mapped buffer that holds at least the bytes (grown like Buffer::Upload: at least doubled,
// 64 KiB to start); a failure throws.
void Reserve(Buffer& buffer, DeviceContext& context, std::uint64_t bytes, VkBufferUsageFlags usage) {
    if (buffer.capacity >= bytes)
        return;
    // Example: an empty buffer asked for 200,000 bytes goes 65,536, 131,072, 262,144. Doubling
    // keeps a slowly growing UI from reallocating on every frame, and the capacity never shrinks.
    std::uint64_t capacity = std::max<std::uint64_t>(2 * buffer.capacity, 64 * 1024);
    while (capacity < bytes)
        capacity *= 2;
    // The old contents are dropped, not copied, as the caller rewrites the whole buffer. Nothing
    // waits for the GPU here.
    Buffer::Destroy(buffer, context);
    if (!Buffer::Create(buffer, context, capacity, usage, MemoryKind::HostMapped) ||
        !buffer.allocation.mapped)
        CheckImGuiResult(VK_ERROR_OUT_OF_HOST_MEMORY);
}

// Records the copy from the staging buffer into the font image with a layout change on either
// side. It must run outside a rendering, and before the first draw that samples the font.
void UploadFont(DeviceContext& context, State& state, VkCommandBuffer commands) {
    const DeviceTable& table = context.deviceTable;
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // There is no earlier use to wait for, and the undefined old layout lets the driver discard
    // the contents, which the copy replaces in full.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = state.fontImage;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    table.vkCmdPipelineBarrier2(commands, &dependency);
    // Buffer offset, row length and image height stay zero, which means tightly packed rows from
    // the start of the buffer.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {state.fontExtent.width, state.fontExtent.height, 1};
    table.vkCmdCopyBufferToImage(commands, state.fontStaging.buffer, state.fontImage,
                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The dependency still points at this barrier, so changing its fields is enough for the second
    // call. It makes the copied texels visible to the fragment shader.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    table.vkCmdPipelineBarrier2(commands, &dependency);
    state.fontUploadPending = false;
    // These commands go out with the next submission: with 41 submitted so far the copy belongs to
    // serial 42, and the staging buffer has to live until 42 has completed.
    state.fontUploadSerial = Frames().submittedSerial + 1;
}

// The draw data's vertices and indices, list after list, into the slot's buffers.
void UploadGeometry(DeviceContext& context, ImGuiVulkanRenderer::SlotBuffers& slot, const ImDrawData& data) {
    const std::uint64_t vertexBytes = static_cast<std::uint64_t>(data.TotalVtxCount) * sizeof(ImDrawVert);
    const std::uint64_t indexBytes = static_cast<std::uint64_t>(data.TotalIdxCount) * sizeof(ImDrawIdx);
    // The totals must equal the sums over the lists, since the copies below advance without a
    // bounds check.
    Reserve(slot.vertices, context, vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    Reserve(slot.indices, context, indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    auto* vertices = static_cast<std::uint8_t*>(slot.vertices.allocation.mapped);
    auto* indices = static_cast<std::uint8_t*>(slot.indices.allocation.mapped);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        const std::size_t listVertexBytes =
            static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
        const std::size_t listIndexBytes = static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx);
        // Indices are copied unchanged and remain relative to their own list; the vertex offset of
        // each draw makes up for the lists in front.
        std::memcpy(vertices, list.VtxBuffer.Data, listVertexBytes);
        std::memcpy(indices, list.IdxBuffer.Data, listIndexBytes);
        vertices += listVertexBytes;
        indices += listIndexBytes;
    }
    // On memory that is not host-coherent the GPU sees the writes only after a flush.
    if (!Buffer::Flush(slot.vertices, context) || !Buffer::Flush(slot.indices, context))
        CheckImGuiResult(VK_ERROR_MEMORY_MAP_FAILED);
}

// Binds all that the draws have in common. The image set and the scissor are left out because the
// draw loop sets them per command. It also runs again in mid-frame when a command asks for a state
// reset.
void SetUpRenderState(const DeviceContext& context, const State& state,
                      const ImGuiVulkanRenderer::SlotBuffers& slot, VkCommandBuffer commands,
                      const ImDrawData& data, VkExtent2D extent) {
    const DeviceTable& table = context.deviceTable;
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipeline);
    const VkDeviceSize offset = 0;
    table.vkCmdBindVertexBuffers(commands, 0, 1, &slot.vertices.buffer, &offset);
    table.vkCmdBindIndexBuffer(commands, slot.indices.buffer, 0,
                               sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f};
    table.vkCmdSetViewport(commands, 0, 1, &viewport);
    // Projection: `position` x `scale` + `translate` maps the display rectangle onto -1..1.
    float projection[4];
    // Example: position 100 and width 800 give scale 0.0025 and translation -1.25, so x = 100
    // lands on -1 and x = 900 on 1. Y needs no flip, as -1 is the top in Vulkan. The caller has
    // ruled out a display size of zero.
    projection[0] = 2.0f / data.DisplaySize.x;
    projection[1] = 2.0f / data.DisplaySize.y;
    projection[2] = -1.0f - data.DisplayPos.x * projection[0];
    projection[3] = -1.0f - data.DisplayPos.y * projection[1];
    table.vkCmdPushConstants(commands, state.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                             sizeof(projection), projection);
    // First set 1: the sampler, which stays bound while set 0 changes with the texture.
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 1, 1,
                                  &state.samplerSet, 0, nullptr);
}

} // namespace

void RecordImGuiVulkan(VkCommandBuffer commands, std::uint32_t slotIndex, VkImageView target,
                       VkExtent2D extent) {
    State& state = ImGuiVulkanRenderer::Current();
    // The pipeline and slot tests also cover a renderer whose creation threw halfway: it is marked
    // ready but has nothing to draw with.
    if (!state.ready || !state.pipeline || slotIndex >= state.slots.size() || !ImGui::GetCurrentContext())
        return;
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid || data->CmdListsCount <= 0 || data->TotalVtxCount <= 0 ||
        data->TotalIdxCount <= 0 || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f)
        return;
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    // The staging buffer is released by a later call, once the frame that copied from it has
    // completed on the GPU.
    if (state.fontStaging.buffer && !state.fontUploadPending &&
        Frames().completedSerial >= state.fontUploadSerial)
        Buffer::Destroy(state.fontStaging, context);
    if (state.fontUploadPending)
        UploadFont(context, state, commands);
    ImGuiVulkanRenderer::SlotBuffers& slot = state.slots[slotIndex];
    UploadGeometry(context, slot, *data);

    ColorAttachmentBarrier(context, commands);
    // Loading keeps the picture already in the target, over which the UI is blended.
    BeginColorRendering(context, commands, target, extent, VK_ATTACHMENT_LOAD_OP_LOAD);
    SetUpRenderState(context, state, slot, commands, *data, extent);

    const ImVec2 origin = data->DisplayPos;
    const ImVec2 scale = data->FramebufferScale;
    // Vertices and indices of the lists already walked, that is, where the current list starts in
    // the shared buffers.
    std::uint32_t listVertex = 0;
    std::uint32_t listIndex = 0;
    VkDescriptorSet bound = VK_NULL_HANDLE;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback) {
                // This value is a marker, not a function to call. The remembered set is cleared
                // with the reset because an earlier callback may have bound something else to set
                // 0, so the next draw binds its texture again.
                if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                    SetUpRenderState(context, state, slot, commands, *data, extent);
                    bound = VK_NULL_HANDLE;
                } else {
                    // State changed by a callback stays changed until a reset command follows.
                    command.UserCallback(&list, &command);
                }
                continue;
            }
            // Clip rectangles are in display units and the scissor in target pixels: x = 110 with
            // origin 100 and scale 2 becomes 20. Clamping to the target keeps the scissor offset
            // from going negative, which Vulkan forbids.
            const float left = std::max((command.ClipRect.x - origin.x) * scale.x, 0.0f);
            const float top = std::max((command.ClipRect.y - origin.y) * scale.y, 0.0f);
            const float right =
                std::min((command.ClipRect.z - origin.x) * scale.x, static_cast<float>(extent.width));
            const float bottom =
                std::min((command.ClipRect.w - origin.y) * scale.y, static_cast<float>(extent.height));
            // Checked before the casts below, where a negative width would not fit an unsigned
            // value.
            if (right <= left || bottom <= top || command.ElemCount == 0)
                continue;
            // The size is taken from the truncated corner, so offset plus size never passes the
            // clamped right or bottom edge: left 10.6 and right 50.2 give offset 10 and width 40,
            // pixels 10 to 49.
            const VkRect2D scissor{{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)},
                                   {static_cast<std::uint32_t>(right - static_cast<std::int32_t>(left)),
                                    static_cast<std::uint32_t>(bottom - static_cast<std::int32_t>(top))}};
            table.vkCmdSetScissor(commands, 0, 1, &scissor);
            // A texture id must be a descriptor set compatible with the image layout; an empty one
            // falls back to the font atlas.
            auto set = reinterpret_cast<VkDescriptorSet>(command.TextureId);
            if (!set)
                set = state.fontSet;
            if (set != bound) {
                table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout,
                                              0, 1, &set, 0, nullptr);
                bound = set;
            }
            // Example: after a first list of 100 vertices and 300 indices, a command with index
            // offset 30 and vertex offset 0 draws from index 330 with 100 added to each index.
            table.vkCmdDrawIndexed(commands, command.ElemCount, 1, command.IdxOffset + listIndex,
                                   static_cast<std::int32_t>(command.VtxOffset + listVertex), 0);
        }
        // Advanced by the whole list even when its commands were skipped, because UploadGeometry
        // copied all of it.
        listVertex += static_cast<std::uint32_t>(list.VtxBuffer.Size);
        listIndex += static_cast<std::uint32_t>(list.IdxBuffer.Size);
    }
    table.vkCmdEndRendering(commands);
}

} // namespace Engine::Render::Vulkan
