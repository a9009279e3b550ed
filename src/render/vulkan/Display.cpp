/*
 * Turns a frame's composed image into the swapchain image, through either a calibrated full-screen
 * draw or a plain image copy. Create builds the objects shared by the frames plus one record per
 * frame, and needs the device to exist. In a frame, Prepare must come first, since it uploads the
 * ramp, sizes the composed image and readies it for drawing; after that drawing, CopiesToSwapchain
 * tells whether RecordCopy may replace RecordDraw. Both end by moving the swapchain image to
 * present layout. The functions share one file-level state, which Destroy empties so that Create
 * can run again.
 */
#include "render/vulkan/Display.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::Vulkan::Display {
namespace {

// Create fills it and Destroy resets it. Its displayFormat ties the parts together: the composed
// image's format, the pipeline's target and the copy test are derived from it.
State state;

// The barriers of one call go into a single dependency, so RecordCopy can move its two images
// together.
void Barrier(const DeviceTable& table, VkCommandBuffer commands, const VkImageMemoryBarrier2* barriers,
             std::uint32_t count) {
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = count;
    dependency.pImageMemoryBarriers = barriers;
    table.vkCmdPipelineBarrier2(commands, &dependency);
}

// The swapchain image's move from `from` to present layout after its last write.
void ToPresent(const DeviceTable& table, VkCommandBuffer commands, VkImage image, VkImageLayout from,
               VkPipelineStageFlags2 writeStage, VkAccessFlags2 writeAccess) {
    // Destination stage and access stay zero, because presentation is ordered by a semaphore and
    // not by a stage this barrier could name. The source masks must name the real last write, or
    // the layout change could overtake it.
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = writeStage;
    barrier.srcAccessMask = writeAccess;
    barrier.oldLayout = from;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    Barrier(table, commands, &barrier, 1);
}

} // namespace

State& Current() {
    return state;
}

// Overwrites the handles in state without freeing them, so an earlier set must have gone through
// Destroy. The steps follow their dependencies: the set layout comes before the pipeline layout
// and the sets, and the pipeline comes last.
bool Create(VkFormat displayFormat, std::uint64_t frameCount) {
    // The upper limit keeps the narrowing below exact: 0x100000000 would otherwise become 0
    // records.
    if (frameCount < 1 || frameCount > 0xFFFFFFFFull)
        return false;
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    const std::uint32_t count = static_cast<std::uint32_t>(frameCount);
    state.displayFormat = displayFormat;
    state.records.resize(count);

    // Binding 0 is the composed image with its sampler, binding 1 the ramp; both are visible to
    // the fragment shader alone.
    VkDescriptorSetLayoutBinding bindings[2]{};
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    bindings[1] = {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 2;
    layoutInfo.pBindings = bindings;
    if (!CheckResult(
            table.vkCreateDescriptorSetLayout(context.device, &layoutInfo, nullptr, &state.setLayout),
            "create display descriptor layout"))
        return false;

    // Sized for one set per record: with 2 frames the pool holds 2 sets, 2 image samplers and 2
    // uniform buffers. A further binding in the layout needs matching room here.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, count},
                                           {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, count}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = count;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &poolInfo, nullptr, &state.pool),
                     "create display descriptor pool"))
        return false;

    VkPipelineLayoutCreateInfo pipelineLayout{};
    pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayout.setLayoutCount = 1;
    pipelineLayout.pSetLayouts = &state.setLayout;
    if (!CheckResult(
            table.vkCreatePipelineLayout(context.device, &pipelineLayout, nullptr, &state.pipelineLayout),
            "create display pipeline layout"))
        return false;

    // Nearest filtering returns stored texels unblended, which suits a composed image of the same
    // size as the target.
    if (!CreateClampSampler(context, VK_FILTER_NEAREST, "create display sampler", state.sampler))
        return false;

    // Only binding 1 is written here, because no composed image exists yet. ResizeTarget writes
    // binding 0, so a set is complete only after the record's first successful Prepare.
    for (FrameRecord& record : state.records) {
        if (!AllocateDescriptorSet(context, state.pool, state.setLayout, "allocate display descriptor",
                                   record.set))
            return false;
        if (!Buffer::Create(record.ramp, context, RampBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                            MemoryKind::HostMapped))
            return false;
        const VkDescriptorBufferInfo buffer{record.ramp.buffer, 0, RampBytes};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = record.set;
        write.dstBinding = 1;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &buffer;
        table.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    }
    return CreatePipeline();
}

// Needs displayFormat and pipelineLayout in state, which is why Create calls it last.
bool CreatePipeline() {
    DeviceContext& context = Context();
    ColorPipelineDesc desc;
    desc.srgbTarget = IsSrgbFormat(state.displayFormat) ? VK_TRUE : VK_FALSE;
    desc.colorFormat = state.displayFormat;
    desc.layout = state.pipelineLayout;
    bool created = CreateShaderModule(context, Shaders::FullScreenVert(), "create display vertex shader",
                                      desc.vertexShader) &&
                   CreateShaderModule(context, Shaders::DisplayFrag(), "create display fragment shader",
                                      desc.fragmentShader) &&
                   CreateColorPipeline(context, desc, "Display/Calibration", state.pipeline);
    // The modules are needed only while the pipeline is being created, so they go whether or not
    // that succeeded. The null test covers a step that the && chain skipped.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            context.deviceTable.vkDestroyShaderModule(context.device, module, nullptr);
    return created;
}

// The GPU must have finished the previous frame of this index, because the call may overwrite the
// mapped ramp and replace the composed image which that frame read.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent, const GammaRamp& ramp) {
    if (frameIndex >= state.records.size() || extent.width == 0 || extent.height == 0 || ramp.version == 0)
        return false;
    DeviceContext& context = Context();
    FrameRecord& record = state.records[frameIndex];
    // Each record remembers its own version, so with two frames a new ramp is copied twice, once
    // at each record's turn. A fresh record holds 0, which is refused above as a ramp version, so
    // its first pass uploads.
    if (ramp.version != record.rampVersion) {
        // Dividing by 65535 scales the levels to 0..1: 0 gives 0.0, 32768 about 0.500008 and 65535
        // exactly 1.0.
        float levels[256];
        for (std::size_t i = 0; i < 256; ++i)
            levels[i] = static_cast<float>(ramp.levels[i]) / 65535.0f;
        if (record.ramp.capacity < RampBytes || !record.ramp.allocation.mapped) {
            const std::uint64_t size = std::max<std::uint64_t>(2 * record.ramp.capacity, 65536);
            Buffer::Destroy(record.ramp, context);
            if (!Buffer::Create(record.ramp, context, size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                MemoryKind::HostMapped))
                return false;
        }
        std::memcpy(record.ramp.allocation.mapped, levels, RampBytes);
        if (!Buffer::Flush(record.ramp, context))
            return false;
        // Recorded only after the flush succeeded, so a failed upload is tried again at the next
        // call.
        record.rampVersion = ramp.version;
    }
    if (!ResizeTarget(record, extent))
        return false;
    // Comes after the resize, so that the barrier names the image about to be drawn into and not
    // one just destroyed.
    ColorTarget::Transition(record.composed, context, commands, TargetAttachment);
    return true;
}

// An unchanged extent returns early and the set keeps its existing view. Otherwise the old image
// is destroyed at once, so neither it nor the set may still be in use by a pending command buffer.
bool ResizeTarget(FrameRecord& record, VkExtent2D extent) {
    if (record.composed.image && record.composed.width == extent.width &&
        record.composed.height == extent.height)
        return true;
    DeviceContext& context = Context();
    ColorTarget::Destroy(record.composed, context);
    // The UNORM form keeps the stored values free of sRGB conversion: for a B8G8R8A8_SRGB
    // swapchain the image is B8G8R8A8_UNORM.
    if (!ColorTarget::Resize(record.composed, context, UnormCounterpart(state.displayFormat), extent, true))
        return false;
    // Binding 0 must be rewritten because its former view is gone. The layout named here is the
    // one RecordDraw moves the image to before sampling it.
    const VkDescriptorImageInfo image{state.sampler, record.composed.sampledView, TargetShaderRead};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = record.set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    return true;
}

// Relies on a successful Prepare for this index and on a swapchain image already in
// colour-attachment layout, since no barrier here brings it there. The render area is taken from
// the composed image, so the swapchain image must have the same extent.
void RecordDraw(VkCommandBuffer commands, std::uint32_t frameIndex, VkImage swapchainImage,
                VkImageView swapchainView) {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    FrameRecord& record = state.records[frameIndex];
    ColorTarget::Transition(record.composed, context, commands, TargetShaderRead);
    const VkExtent2D extent{record.composed.width, record.composed.height};

    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = swapchainView;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The old contents need no loading, because the single triangle drawn below covers the whole
    // area.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    table.vkCmdBeginRendering(commands, &rendering);
    SetViewportAndScissor(context, commands, extent);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipeline);
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 1,
                                  &record.set, 0, nullptr);
    table.vkCmdDraw(commands, 3, 1, 0, 0);
    table.vkCmdEndRendering(commands);
    ToPresent(table, commands, swapchainImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
              VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT);
}

// Compares the levels and not the version, so any ramp with identity values qualifies. An sRGB
// swapchain fails because its UNORM counterpart is another format: B8G8R8A8_SRGB goes through
// RecordDraw even with the identity ramp.
bool CopiesToSwapchain(const GammaRamp& ramp, VkFormat swapchainFormat, VkImageUsageFlags swapchainUsage) {
    static const GammaRamp identity = GammaRamp::Identity();
    // A copy moves bits: the formats must be the same, not only of the same size.
    return (swapchainUsage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) && swapchainFormat != VK_FORMAT_UNDEFINED &&
           swapchainFormat == state.displayFormat && UnormCounterpart(swapchainFormat) == swapchainFormat &&
           ramp.levels == identity.levels;
}

// Call only when CopiesToSwapchain was true for this ramp and swapchain: the copy applies no ramp
// and needs transfer-target usage.
void RecordCopy(VkCommandBuffer commands, std::uint32_t frameIndex, VkImage swapchainImage) {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    FrameRecord& record = state.records[frameIndex];
    // The swapchain image's old contents are dropped; its move waits for the acquisition, whose
    // semaphore the submission waits at colour-attachment output.
    VkImageMemoryBarrier2 barriers[2] = {TargetBarrier(record.composed.image, record.composed.layout, TargetCopySource),
                                         TargetBarrier(swapchainImage, TargetUndefined, TargetCopySource)};
    // TargetBarrier was asked for a copy source, so the access and the new layout are changed to
    // those of a copy destination.
    barriers[1].srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barriers[1].dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barriers[1].newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    Barrier(table, commands, barriers, 2);
    // The barrier was recorded directly and not through ColorTarget::Transition, so the tracked
    // layout is set by hand. A stale value would give the next transition a wrong old layout.
    record.composed.layout = TargetCopySource;

    // The offsets stay zero, so mip level 0 is copied texel onto texel.
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {record.composed.width, record.composed.height, 1};
    table.vkCmdCopyImage(commands, record.composed.image, TargetCopySource, swapchainImage,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    ToPresent(table, commands, swapchainImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
              VK_ACCESS_2_TRANSFER_WRITE_BIT);
}

// The GPU must have finished with these objects. Descriptor sets are not freed singly, as they go
// with their pool. Testing each handle lets this clean up after a Create that stopped halfway.
void Destroy() {
    DeviceContext& context = Context();
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        if (state.pipeline)
            table.vkDestroyPipeline(context.device, state.pipeline, nullptr);
        for (FrameRecord& record : state.records) {
            ColorTarget::Destroy(record.composed, context);
            Buffer::Destroy(record.ramp, context);
        }
        state.records.clear();
        if (state.sampler)
            table.vkDestroySampler(context.device, state.sampler, nullptr);
        if (state.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, state.pipelineLayout, nullptr);
        if (state.pool)
            table.vkDestroyDescriptorPool(context.device, state.pool, nullptr);
        if (state.setLayout)
            table.vkDestroyDescriptorSetLayout(context.device, state.setLayout, nullptr);
    }
    // Runs without a device as well, and leaves null handles and no records, so a second call
    // finds nothing to destroy.
    state = State{};
}

} // namespace Engine::Render::Vulkan::Display
