/*
 * Draws the frame's water surfaces over the rendered scene, with targets, buffers and a descriptor
 * set per frame slot. Create builds the shared objects and pipelines once. A frame then runs
 * Prepare, has the scene rendered into the image that SceneTarget hands out, and ends with Record.
 * Prepare checks and uploads the geometry and readies both targets; Record draws the coverage,
 * copies the scene into the next image and draws the refraction over it. In a frame without
 * surfaces Prepare succeeds at once, SceneTarget gives null and Record does nothing.
 */
#include "render/vulkan/WaterPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PassSteps.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShaderWords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Engine::Render::Vulkan::WaterPass {
namespace {

State state;

// Indexed by the pipeline constants, so the order must match theirs and that of the shader arrays
// in CreatePipeline.
constexpr const char* PipelineLabels[PipelineCount] = {"WaterPass/Coverage", "WaterPass/SceneCopy",
                                                       "WaterPass/Refraction"};

// Points the slot's set at its current buffer and views: binding 0 is the object records, 1 the
// scene copy, 2 the coverage. The set must not be in use by the GPU. Storing the range in
// writtenSize lets Prepare skip this call while nothing has changed.
void WriteWaterSet(DeviceContext& context, FrameResources& slot, std::uint64_t range) {
    const VkDescriptorBufferInfo objects{slot.objects.buffer, 0, range};
    const VkDescriptorImageInfo images[2] = {{state.sampler, slot.sceneCopy.sampledView, TargetShaderRead},
                                             {state.sampler, slot.coverage.sampledView, TargetShaderRead}};
    VkWriteDescriptorSet writes[3]{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = slot.set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType =
            i == 0 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    writes[0].pBufferInfo = &objects;
    writes[1].pImageInfo = &images[0];
    writes[2].pImageInfo = &images[1];
    context.deviceTable.vkUpdateDescriptorSets(context.device, 3, writes, 0, nullptr);
    slot.writtenSize = range;
}

// A global memory barrier with the same stages on both sides. It orders accesses but changes no
// image layout, so the depth image must already be in the attachment layout that
// BeginWaterRendering names.
void DepthWriteBarrier(DeviceContext& context, VkCommandBuffer commands, VkPipelineStageFlags2 stages,
                       VkAccessFlags2 source, VkAccessFlags2 destination) {
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = barrier.dstStageMask = stages;
    barrier.srcAccessMask = source;
    barrier.dstAccessMask = destination;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

// Colour view and the slot's scene depth, both loaded unless the colour is cleared.
void BeginWaterRendering(DeviceContext& context, VkCommandBuffer commands, VkImageView color,
                         VkExtent2D extent, std::uint32_t slot, bool clearColor) {
    VkRenderingAttachmentInfo colour{};
    colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colour.imageView = color;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The clear value stays zero from the initialiser, so texels that no water touches read 0 in
    // the coverage target.
    colour.loadOp = clearColor ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = Scene::Gpu().frames[slot].depthView;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colour;
    rendering.pDepthAttachment = &depth;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
}

// The surfaces' draws with the pipeline; its depth state is the dynamic state of the depth pipelines.
void DrawSurfaces(DeviceContext& context, VkCommandBuffer commands, const SceneFrame& frame,
                  std::uint32_t pipeline) {
    const DeviceTable& table = context.deviceTable;
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[pipeline]);
    // Dynamic state carries over from earlier draws in the command buffer, so each value is set
    // here rather than assumed. Without culling, a surface is drawn from both sides.
    table.vkCmdSetCullMode(commands, VK_CULL_MODE_NONE);
    // Coverage leaves the depth as the scene wrote it, so the refraction draw later tests against
    // the same values. Refraction then writes the water's own depth.
    table.vkCmdSetDepthWriteEnable(commands, pipeline == PipelineRefraction ? VK_TRUE : VK_FALSE);
    table.vkCmdSetDepthCompareOp(commands, VK_COMPARE_OP_LESS_OR_EQUAL);
    table.vkCmdSetDepthBias(commands, 0.0f, 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < frame.waterSurfaces.size(); ++i) {
        const WaterSurface& surface = frame.waterSurfaces[i];
        // The pushed number is the surface's position in the list, the same one at which Prepare
        // stored its record in the object buffer.
        table.vkCmdPushConstants(commands, state.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(i),
                                 &i);
        // The vertex offset is 0, so indices count from the start of the frame's whole vertex list
        // and not from the surface's own vertices.
        table.vkCmdDrawIndexed(commands, surface.indexCount, 1, surface.firstIndex, 0, 0);
    }
}

} // namespace

State& Current() {
    return state;
}

// Runs before the other functions and stores the formats that CreatePipeline and ResizeTargets
// read later. On failure the objects made so far stay in the state for Destroy. The upper limit
// keeps the doubled pool size below within 32 bits: 2 * 2147483647 is 4294967294.
bool Create(VkFormat format, VkFormat depthFormat, std::uint64_t slotCount) {
    if (slotCount < 1 || slotCount > 0x7FFFFFFFull)
        return false;
    DeviceContext& context = Context();
    const std::uint32_t count = static_cast<std::uint32_t>(slotCount);
    state.format = format;
    state.depthFormat = depthFormat;
    state.maxStorageBufferRange = Scene::MaxStorageBufferRange();
    state.slots.resize(count);

    const VkDescriptorSetLayoutBinding bindings[3] = {
        {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    // One storage buffer and two samplers per slot, as in the layout above: 3 slots need 3 and 6
    // descriptors.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, count},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * count}};
    if (!CreateSetLayout(context, bindings, "create water descriptor layout", state.setLayout) ||
        !CreateDescriptorPool(context, sizes, count, "create water descriptor pool", state.pool))
        return false;
    for (FrameResources& slot : state.slots)
        if (!AllocateDescriptorSet(context, state.pool, state.setLayout, "allocate water descriptor",
                                   slot.set))
            return false;
    if (!CreateClampSampler(context, VK_FILTER_NEAREST, "create water sampler", state.sampler))
        return false;
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(std::uint32_t)};
    if (!CreatePipelineLayout(context, {&state.setLayout, 1}, &push, "create water pipeline layout",
                              state.pipelineLayout))
        return false;
    for (std::uint32_t pipeline = 0; pipeline < PipelineCount; ++pipeline)
        if (!CreatePipeline(pipeline))
            return false;
    return true;
}

// Builds one pipeline into the state. It relies on the layout and both formats, so Create calls it
// last. An index out of range is refused before it can reach the arrays.
bool CreatePipeline(std::uint32_t pipeline) {
    if (pipeline >= PipelineCount)
        return false;
    DeviceContext& context = Context();
    const VkVertexInputBindingDescription binding{0, sizeof(WaterVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // The second attribute starts at byte 12, after three 4-byte floats. Only refraction reads it,
    // but the stride is the full WaterVertex for coverage too, as both draw from the same buffer.
    const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = pipeline == PipelineRefraction ? 2 : 1;
    vertexInput.pVertexAttributeDescriptions = attributes;
    VkPipelineColorBlendAttachmentState attachment{};
    // Coverage has a single-channel target. Refraction leaves alpha out, so the alpha written by
    // the scene copy survives under the water; the copy itself writes all four channels.
    attachment.colorWriteMask =
        pipeline == PipelineCoverage ? VK_COLOR_COMPONENT_R_BIT
        : pipeline == PipelineRefraction
            ? VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT
            : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                  VK_COLOR_COMPONENT_A_BIT;
    ColorPipelineDesc desc;
    desc.srgbTarget = pipeline == PipelineRefraction && IsSrgbFormat(state.format) ? VK_TRUE : VK_FALSE;
    // The scene copy draws three vertices without any vertex buffer, so it has no vertex input.
    desc.vertexInput = pipeline == PipelineSceneCopy ? nullptr : &vertexInput;
    desc.colorFormat = pipeline == PipelineCoverage ? VK_FORMAT_R8_UNORM : state.format;
    desc.blendAttachment = &attachment;
    // Formats must match the attachments of the rendering they are used in. The scene copy runs in
    // a colour-only step, the other two with the scene depth attached.
    desc.depthFormat = pipeline == PipelineSceneCopy ? VK_FORMAT_UNDEFINED : state.depthFormat;
    desc.layout = state.pipelineLayout;
    const std::span<const std::uint32_t> vertex[PipelineCount] = {
        Shaders::WaterCoverageVert(), Shaders::FullScreenUvVert(), Shaders::WaterRefractionVert()};
    const std::span<const std::uint32_t> fragment[PipelineCount] = {
        Shaders::WaterCoverageFrag(), Shaders::WaterSceneCopyFrag(), Shaders::WaterRefractionFrag()};
    const ShaderPair shaders{vertex[pipeline], fragment[pipeline], "create water vertex shader",
                             "create water fragment shader"};
    return CreatePipelineFromShaders(context, desc, shaders, PipelineLabels[pipeline],
                                     state.pipelines[pipeline]);
}

// Keeps the targets while the size is unchanged and both views exist. Otherwise both are rebuilt,
// which needs the slot's earlier GPU work to be finished. The extent is stored only after both
// succeed, so a failed attempt is repeated on the next call.
bool ResizeTargets(DeviceContext& context, FrameResources& slot, VkExtent2D extent) {
    if (slot.extent.width == extent.width && slot.extent.height == extent.height &&
        slot.sceneCopy.sampledView && slot.coverage.sampledView)
        return true;
    ColorTarget::Destroy(slot.sceneCopy, context);
    ColorTarget::Destroy(slot.coverage, context);
    // The set still names the old views; a written size of 0 makes Prepare write it again.
    slot.writtenSize = 0;
    slot.extent = {};
    if (!ColorTarget::Resize(slot.sceneCopy, context, state.format, extent, false) ||
        !ColorTarget::Resize(slot.coverage, context, VK_FORMAT_R8_UNORM, extent, false))
        return false;
    slot.extent = extent;
    return true;
}

// Returns a description of the first problem found, or an empty string when the frame can be
// drawn. The checks keep the copies and indexed draws that follow within their buffers.
std::string FindWaterFault(const SceneFrame& frame, std::uint64_t maxStorageBufferRange) {
    const std::uint64_t vertexCount = frame.waterVertices.size();
    const std::uint64_t indexCount = frame.waterIndices.size();
    if (frame.width == 0 || frame.height == 0)
        return "the frame has no size";
    if (vertexCount == 0 || vertexCount > std::numeric_limits<std::uint32_t>::max())
        return Log::Format("%llu water vertices", static_cast<unsigned long long>(vertexCount));
    // 16 GiB of 4-byte indices is 4294967296 entries, so the largest count accepted is 4294967295,
    // which still fits the 32-bit fields of a surface.
    if (indexCount * sizeof(std::uint32_t) >= (std::uint64_t{16} << 30))
        return Log::Format("%llu water indices", static_cast<unsigned long long>(indexCount));
    // Dividing the range avoids a product that could overflow. It asks how many whole records fit
    // and compares that with the number of surfaces.
    if (maxStorageBufferRange / ObjectBytes < frame.waterSurfaces.size())
        return Log::Format("%zu water surfaces pass the storage range of %llu bytes",
                           frame.waterSurfaces.size(),
                           static_cast<unsigned long long>(maxStorageBufferRange));
    for (std::size_t i = 0; i < indexCount; ++i)
        if (frame.waterIndices[i] >= vertexCount)
            return Log::Format("water index %zu is %u, past the %llu vertices", i, frame.waterIndices[i],
                               static_cast<unsigned long long>(vertexCount));
    // Each surface must hold whole triangles within the index list. The sum is taken in 64 bits:
    // 4294967293 + 6 would wrap to 3 in 32 bits and pass.
    for (std::size_t i = 0; i < frame.waterSurfaces.size(); ++i) {
        const WaterSurface& surface = frame.waterSurfaces[i];
        if (surface.indexCount == 0 || surface.indexCount % 3 != 0 ||
            std::uint64_t{surface.firstIndex} + surface.indexCount > indexCount)
            return Log::Format("water surface %zu covers indices %u to %llu of %llu", i, surface.firstIndex,
                               static_cast<unsigned long long>(surface.firstIndex) + surface.indexCount,
                               static_cast<unsigned long long>(indexCount));
    }
    return {};
}

// Call it before the scene is rendered, since it readies the image SceneTarget returns, and only
// once the GPU has finished with the slot, since it may replace buffers, targets and the set.
// False means that the slot is not ready for Record.
bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex,
             const SceneFrame& frame) {
    if (frame.waterSurfaces.empty())
        return true;
    if (slotIndex >= state.slots.size())
        return false;
    if (const std::string fault = FindWaterFault(frame, state.maxStorageBufferRange); !fault.empty()) {
        Log::Error(Log::Format("Vulkan: water refused: %s", fault.c_str()));
        return false;
    }
    FrameResources& slot = state.slots[slotIndex];
    if (!ResizeTargets(context, slot, {frame.width, frame.height}))
        return false;

    const std::uint64_t needed = ObjectBytes * frame.waterSurfaces.size();
    if (slot.objects.capacity < needed || !slot.objects.allocation.mapped) {
        // Grows to at least double, so a slowly rising surface count does not reallocate each
        // frame. From 65536 bytes, a need of slightly more gives 131072, while a need of 200000
        // gives 200000. The size is computed before Destroy because it reads the old capacity.
        const std::uint64_t size = std::max({needed, 2 * slot.objects.capacity, std::uint64_t{65536}});
        Buffer::Destroy(slot.objects, context);
        // The set still refers to the destroyed buffer, so it has to be written again even if the
        // range comes out the same.
        slot.writtenSize = 0;
        if (!Buffer::Create(slot.objects, context, size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                            MemoryKind::HostMapped))
            return false;
    }
    auto* records = static_cast<std::uint8_t*>(slot.objects.allocation.mapped);
    // The GPU record is the leading part of WaterSurface, and the index range that only the CPU
    // uses comes right after it. The assertion stops the build if a new field moves that border.
    static_assert(offsetof(WaterSurface, firstIndex) == ObjectBytes);
    for (std::size_t i = 0; i < frame.waterSurfaces.size(); ++i)
        std::memcpy(records + i * ObjectBytes, &frame.waterSurfaces[i], ObjectBytes);
    // The object records were written straight through the mapping, so their buffer needs the
    // explicit Flush here; in non-coherent memory the GPU might otherwise not see them.
    if (!Buffer::Upload(slot.vertices, context, frame.waterVertices.data(),
                        frame.waterVertices.size() * sizeof(WaterVertex),
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
        !Buffer::Upload(slot.indices, context, frame.waterIndices.data(),
                        frame.waterIndices.size() * sizeof(std::uint32_t),
                        VK_BUFFER_USAGE_INDEX_BUFFER_BIT) ||
        !Buffer::Flush(slot.objects, context))
        return false;
    // needed is above 0 here, so a writtenSize of 0 always leads to a write. With the same number
    // of surfaces and no new buffer or targets, the set is left alone.
    if (needed != slot.writtenSize)
        WriteWaterSet(context, slot, needed);
    // Starting from the undefined layout lets the driver discard the old contents. Both images
    // must be attachments before the scene and the coverage are drawn into them.
    for (ColorTarget* target : {&slot.sceneCopy, &slot.coverage}) {
        target->layout = TargetUndefined; // what the frame before left is not needed
        ColorTarget::Transition(*target, context, commands, TargetAttachment);
    }
    return true;
}

// Where the scene has to be rendered so that Record can sample it. Null means that no water is
// drawn and the scene can go elsewhere. The pointer leads into the state's slot list and does not
// outlive Destroy.
const ColorTarget* SceneTarget(std::uint32_t slot, const SceneFrame& frame) {
    if (frame.waterSurfaces.empty() || slot >= state.slots.size())
        return nullptr;
    return &state.slots[slot].sceneCopy;
}

// Needs a successful Prepare for the same slot and frame, and the scene already drawn into the
// scene copy and the slot's depth. Must be called outside a rendering scope, as it opens three of
// its own.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex, VkImageView next,
            const SceneFrame& frame) {
    if (frame.waterSurfaces.empty() || slotIndex >= state.slots.size())
        return;
    const DeviceTable& table = context.deviceTable;
    FrameResources& slot = state.slots[slotIndex];
    constexpr VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    // Makes the scene's depth writes visible to the coverage draw's depth test.
    DepthWriteBarrier(context, commands, tests, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                      VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    // Viewport, descriptor set and geometry buffers are bound once for all three steps; the
    // pipelines share one layout, so the set stays valid when they change.
    SetViewportAndScissor(context, commands, slot.extent);
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 1,
                                  &slot.set, 0, nullptr);
    const VkDeviceSize offset = 0;
    table.vkCmdBindVertexBuffers(commands, 0, 1, &slot.vertices.buffer, &offset);
    table.vkCmdBindIndexBuffer(commands, slot.indices.buffer, 0, VK_INDEX_TYPE_UINT32);

    BeginWaterRendering(context, commands, slot.coverage.attachmentView, slot.extent, slotIndex, true);
    DrawSurfaces(context, commands, frame, PipelineCoverage);
    table.vkCmdEndRendering(commands);

    // Both targets are finished as attachments and are sampled from here on. The transitions must
    // sit between the rendering scopes, after the last write and before the first read.
    ColorTarget::Transition(slot.coverage, context, commands, TargetShaderRead);
    ColorTarget::Transition(slot.sceneCopy, context, commands, TargetShaderRead);

    // The scene goes into the next image first, because the refraction draw loads that image and
    // cannot sample the one it is writing to.
    BeginColorStep(context, commands, next, slot.extent, VK_ATTACHMENT_LOAD_OP_CLEAR);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[PipelineSceneCopy]);
    table.vkCmdDraw(commands, 3, 1, 0, 0);
    table.vkCmdEndRendering(commands);

    // The refraction step loads and overwrites the colour just copied and also writes depth, so it
    // has to wait for the copy's colour writes and for the coverage draw's depth tests.
    DepthWriteBarrier(context, commands, tests | VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                      VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    BeginWaterRendering(context, commands, next, slot.extent, slotIndex, false);
    DrawSurfaces(context, commands, frame, PipelineRefraction);
    table.vkCmdEndRendering(commands);
}

// The GPU must be done with all slots. Without a device there is nothing to hand back, but the
// state is still reset, so a repeated call finds an empty slot list and Create can start afresh.
void Destroy(DeviceContext& context) {
    if (context.device) {
        for (FrameResources& slot : state.slots) {
            Buffer::Destroy(slot.vertices, context);
            Buffer::Destroy(slot.indices, context);
            Buffer::Destroy(slot.objects, context);
            ColorTarget::Destroy(slot.sceneCopy, context);
            ColorTarget::Destroy(slot.coverage, context);
        }
        DestroyPassObjects(context, state.pipelines, state.pipelineLayout, state.pool, state.setLayout,
                           state.sampler);
    }
    state = State{};
}

} // namespace Engine::Render::Vulkan::WaterPass
