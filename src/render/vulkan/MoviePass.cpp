/*
 * Draws a movie picture as a four-vertex strip over a black target, from a staging buffer and a
 * sampled image held per frame slot. Create builds the shared sampler, layouts, pool and pipeline
 * and gives each slot its descriptor set; Upload then records the copy into a slot, and Record
 * draws what that slot last received. Everything works on one State for the whole file, which
 * Destroy returns to its defaults. A slot is rewritten in place, so the GPU must have finished the
 * frame that last used it before Upload touches it again.
 */
#include "render/vulkan/MoviePass.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <cmath>
#include <cstring>

namespace Engine::Render::Vulkan::MoviePass {
namespace {

State state;

// Leaves the stage and access masks at zero for the caller to set. Source masks that stay zero
// wait for nothing, which is right for an image with no earlier use.
VkImageMemoryBarrier2 MovieBarrier(VkImage image, VkImageLayout from, VkImageLayout to) {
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

void RecordMovieBarrier(DeviceContext& context, VkCommandBuffer commands,
                        const VkImageMemoryBarrier2& barrier) {
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

} // namespace

State& Current() {
    return state;
}

// Two 32-bit factors cannot overflow the 64-bit product, and the limit of 2^62 - 1 pixels keeps
// the later multiplication by 4 bytes in range as well: 4 x (2^62 - 1) = 2^64 - 4.
bool IsValid(const Movies::MovieFrame& frame) {
    return frame.pixels && frame.width != 0 && frame.height != 0 &&
           static_cast<std::uint64_t>(frame.width) * frame.height <= (1ull << 62) - 1 &&
           std::isfinite(frame.pixelAspect) && frame.pixelAspect > 0.0f;
}

// Stops at the first failure and leaves what was already made in the state, so Destroy has to
// follow a false result too.
bool Create(VkFormat colorFormat, std::uint32_t slotCount) {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    state.maxImageDimension2D = properties.limits.maxImageDimension2D;
    VkFormatProperties format{};
    Entry().vkGetPhysicalDeviceFormatProperties(context.physicalDevice, VK_FORMAT_B8G8R8A8_UNORM, &format);
    // The picture is scaled by the linear sampler and filled by a buffer copy, so the format needs
    // all three features, and needs them for optimal tiling, which CreateFrameImage uses.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                                        VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    if ((format.optimalTilingFeatures & needed) != needed)
        return false;

    if (!CreateClampSampler(context, VK_FILTER_LINEAR, "create movie sampler", state.sampler))
        return false;

    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    if (!CheckResult(
            table.vkCreateDescriptorSetLayout(context.device, &layoutInfo, nullptr, &state.setLayout),
            "create movie descriptor layout"))
        return false;

    // Holds exactly one set with one sampler per slot. The pool is created without the flag for
    // freeing single sets, so a set lives as long as the pool and each slot keeps its own.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, slotCount};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = slotCount;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &poolInfo, nullptr, &state.pool),
                     "create movie descriptor pool"))
        return false;
    state.slots.resize(slotCount);
    for (Slot& slot : state.slots) {
        if (!AllocateDescriptorSet(context, state.pool, state.setLayout, "allocate movie descriptor",
                                   slot.set))
            return false;
    }

    // Eight bytes are the two floats of the scale that Record pushes; the range and that array
    // have to change together.
    const VkPushConstantRange placement{VK_SHADER_STAGE_VERTEX_BIT, 0, 8};
    VkPipelineLayoutCreateInfo pipelineLayout{};
    pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayout.setLayoutCount = 1;
    pipelineLayout.pSetLayouts = &state.setLayout;
    pipelineLayout.pushConstantRangeCount = 1;
    pipelineLayout.pPushConstantRanges = &placement;
    if (!CheckResult(
            table.vkCreatePipelineLayout(context.device, &pipelineLayout, nullptr, &state.pipelineLayout),
            "create movie pipeline layout"))
        return false;

    ColorPipelineDesc desc;
    // The picture is sampled through a UNORM view, so its values reach the shader undecoded, while
    // an sRGB target encodes on write. The pipeline is therefore told which sort of target it
    // draws to.
    desc.srgbTarget = IsSrgbFormat(colorFormat) ? VK_TRUE : VK_FALSE;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    desc.colorFormat = colorFormat;
    desc.layout = state.pipelineLayout;
    const bool created = CreateShaderModule(context, Shaders::MoviePassVert(), "create movie vertex shader",
                                            desc.vertexShader) &&
                         CreateShaderModule(context, Shaders::MoviePassFrag(), "create movie fragment shader",
                                            desc.fragmentShader) &&
                         CreateColorPipeline(context, desc, "MoviePass", state.pipeline);
    // A finished pipeline no longer needs its modules, so they go on success and failure alike;
    // those the chain above never reached are still null.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            table.vkDestroyShaderModule(context.device, module, nullptr);
    return created;
}

// Expects an emptied slot, because handles are overwritten without being destroyed; Upload calls
// ReleaseSlot first for that reason. A 1920 x 1080 picture takes 8294400 bytes of staging memory.
bool CreateFrameImage(DeviceContext& context, Slot& slot, const Movies::MovieFrame& frame) {
    const DeviceTable& table = context.deviceTable;
    const std::uint64_t bytes = static_cast<std::uint64_t>(frame.width) * frame.height * 4;
    if (!Buffer::Create(slot.staging, context, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Staging))
        return false;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_B8G8R8A8_UNORM;
    image.extent = {frame.width, frame.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Memory has to be bound before a view can be made. Passing false turns down dedicated memory
    // the driver merely prefers; memory it requires to be dedicated still is.
    if (!CheckResult(table.vkCreateImage(context.device, &image, nullptr, &slot.image),
                     "create movie image") ||
        !BindImageMemory(context, slot.image, false, slot.memory))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = slot.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_B8G8R8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &slot.view),
                     "create movie image view"))
        return false;
    const VkDescriptorImageInfo info{state.sampler, slot.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = slot.set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &info;
    // The set outlives the image, so it is pointed at each new view. Vulkan forbids this write
    // while submitted commands still use the set.
    table.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    // The size is stored last: after a failed creation it is still 0 x 0, which matches no valid
    // frame, so the next Upload releases the remains and tries again.
    slot.width = frame.width;
    slot.height = frame.height;
    return true;
}

// Has to be recorded outside rendering and ahead of Record for the same slot, since copies and
// these layout changes are not allowed inside a rendering scope.
bool Upload(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex,
            const Movies::MovieFrame& frame) {
    if (!IsValid(frame) || frame.width > state.maxImageDimension2D ||
        frame.height > state.maxImageDimension2D || slotIndex >= state.slots.size())
        return false;
    Slot& slot = state.slots[slotIndex];
    if (slot.width != frame.width || slot.height != frame.height || !slot.image) {
        ReleaseSlot(context, slot);
        if (!CreateFrameImage(context, slot, frame))
            return false;
    }
    // The flag is tested along with the serial because an empty slot has serial 0, which a first
    // picture might carry too.
    if (slot.uploaded && slot.serial == frame.serial)
        return true;
    const std::uint64_t bytes = static_cast<std::uint64_t>(frame.width) * frame.height * 4;
    // Reads width x height x 4 bytes in one run, so the frame's rows must be packed without
    // padding. The flush makes the bytes visible to the device where the staging memory is not
    // coherent.
    std::memcpy(slot.staging.allocation.mapped, frame.pixels, bytes);
    if (!Buffer::Flush(slot.staging, context))
        return false;

    // A first upload starts from UNDEFINED, as there is nothing to keep. Later ones start from the
    // layout the previous upload left, and wait for fragment shaders that may still be sampling
    // the old picture.
    VkImageMemoryBarrier2 toCopy = MovieBarrier(
        slot.image, slot.uploaded ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    if (slot.uploaded) {
        toCopy.srcStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        toCopy.srcAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    }
    toCopy.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    toCopy.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    RecordMovieBarrier(context, commands, toCopy);

    // Row length and image height stay 0, which Vulkan takes as tightly packed rows, the same
    // arrangement the memcpy above wrote.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {frame.width, frame.height, 1};
    context.deviceTable.vkCmdCopyBufferToImage(commands, slot.staging.buffer, slot.image,
                                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    VkImageMemoryBarrier2 toRead = MovieBarrier(slot.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    toRead.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    toRead.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    toRead.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    toRead.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    RecordMovieBarrier(context, commands, toRead);
    // The slot counts as filled once the commands are recorded, not once they have run, so this
    // command buffer has to be submitted for the serial and flag to hold.
    slot.serial = frame.serial;
    slot.uploaded = true;
    return true;
}

// Records no barrier for the target, which must already be in the colour attachment layout. The
// clear happens with or without a picture, so a missing one shows as black.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex, VkImageView target,
            VkExtent2D extent, const Movies::MovieFrame* frame) {
    const DeviceTable& table = context.deviceTable;
    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = target;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    table.vkCmdBeginRendering(commands, &rendering);
    // A released slot keeps a descriptor set that still names the destroyed view; the uploaded
    // flag is what keeps such a set from being drawn with.
    if (frame && IsValid(*frame) && slotIndex < state.slots.size() && state.slots[slotIndex].uploaded) {
        const auto [fitWidth, fitHeight] = frame->FitToExtent(extent.width, extent.height);
        // The share of the target the picture covers on each axis: a fit of 1440 x 1080 in a 1920
        // x 1080 target gives 0.75 and 1.0, and the remainder keeps the clear colour.
        const float scale[2] = {fitWidth / static_cast<float>(extent.width),
                                fitHeight / static_cast<float>(extent.height)};
        SetViewportAndScissor(context, commands, extent);
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipeline);
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelineLayout, 0, 1,
                                      &state.slots[slotIndex].set, 0, nullptr);
        table.vkCmdPushConstants(commands, state.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(scale),
                                 scale);
        // No vertex buffer is bound; the vertex shader has only the vertex index and the pushed
        // scale to place the four corners.
        table.vkCmdDraw(commands, 4, 1, 0, 0);
    }
    table.vkCmdEndRendering(commands);
}

// Destroys the view before its image and the image before its memory. The set is carried over the
// reset because only Create allocates sets; losing it would leave the slot unusable. The GPU must
// be done with the slot, and Upload also calls this on slots that are still empty.
void ReleaseSlot(DeviceContext& context, Slot& slot) {
    if (slot.view)
        context.deviceTable.vkDestroyImageView(context.device, slot.view, nullptr);
    if (slot.image)
        context.deviceTable.vkDestroyImage(context.device, slot.image, nullptr);
    FreeMemory(context, slot.memory);
    Buffer::Destroy(slot.staging, context);
    const VkDescriptorSet set = slot.set;
    slot = Slot{};
    slot.set = set;
}

// Copes with a partly finished Create by testing each handle. Destroying the pool frees the slots'
// sets with it, and without a device only the record is reset. The device must be idle.
void Destroy(DeviceContext& context) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        for (Slot& slot : state.slots)
            ReleaseSlot(context, slot);
        if (state.pipeline)
            table.vkDestroyPipeline(context.device, state.pipeline, nullptr);
        if (state.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, state.pipelineLayout, nullptr);
        if (state.pool)
            table.vkDestroyDescriptorPool(context.device, state.pool, nullptr);
        if (state.setLayout)
            table.vkDestroyDescriptorSetLayout(context.device, state.setLayout, nullptr);
        if (state.sampler)
            table.vkDestroySampler(context.device, state.sampler, nullptr);
    }
    state = State{};
}

} // namespace Engine::Render::Vulkan::MoviePass

namespace Engine::Render::Vulkan {

// The slots themselves and their descriptor sets remain, so the next movie can go straight to
// Upload without another Create.
void ReleaseMovieFrames(DeviceContext& context) {
    for (MoviePass::Slot& slot : MoviePass::Current().slots)
        MoviePass::ReleaseSlot(context, slot);
}

} // namespace Engine::Render::Vulkan
