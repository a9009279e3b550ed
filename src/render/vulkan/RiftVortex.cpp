/*
 * Renders a column-shaped rift effect with Vulkan and a full-screen swirl or retained-image pass,
 * all working on one shared state object. Create builds layouts, sets and pipelines, then makes a
 * 3D dust texture and fills it once on the GPU. For each frame, Prepare must run first: it
 * validates the rift values, sizes the images and picks a capture slot. DrawStormAndTunnel then
 * renders a reduced-size storm image and draws the column into the caller's colour and depth. When
 * the frame captures, SceneTarget gives the image to render the scene into, and Composite reads it
 * back into the next target. Completed serial numbers decide when a captured image may be reused
 * or destroyed.
 */
#include "render/vulkan/RiftVortex.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PassSteps.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/ShaderWords.h"

#include <cmath>
#include <limits>

namespace Engine::Render::Vulkan::RiftVortex {
namespace {

// The one instance behind every function here. Nothing locks it, so calls that touch it must not
// overlap between threads.
State state;

// Indexed by the pipeline constants, so the order must match theirs and that of the fragment
// shader table in Create.
constexpr const char* PipelineLabels[PipelineCount] = {
    "RiftVortex/Storm", "RiftVortex/Tunnel", "RiftVortex/Motes", "RiftVortex/Swirl", "RiftVortex/Retain"};

// The rift shaders' constants: 0 srgbTarget, 2 the storm's steps, 3 and 4 the column's segments and
// bands, 5 swirl; one block for both stages.
struct RiftConstants {
    // Each map entry is a constant id, a byte offset and a size. The five members of data are 4
    // bytes each, so the offsets run 0, 4, 8, 12, 16; adding or reordering a member means changing
    // this table too.
    explicit RiftConstants(VkFormat format, bool swirl)
        : data{IsSrgbFormat(format) ? VK_TRUE : VK_FALSE, 24, 96, 40, swirl ? 1u : 0u}, entries{{0, 0, 4},
                                                                                                {2, 4, 4},
                                                                                                {3, 8, 4},
                                                                                                {4, 12, 4},
                                                                                                {5, 16, 4}} {
        // These pointers refer to the object's own members, so it must outlive the pipeline
        // creation that reads info.
        info.mapEntryCount = 5;
        info.pMapEntries = entries;
        info.dataSize = sizeof(data);
        info.pData = &data;
    }
    // A copy would keep pointing into the object it was copied from, hence no copying.
    RiftConstants(const RiftConstants&) = delete;
    RiftConstants& operator=(const RiftConstants&) = delete;
    struct {
        VkBool32 srgbTarget;
        std::uint32_t steps, segments, curveBands, swirl;
    } data;
    VkSpecializationMapEntry entries[5];
    VkSpecializationInfo info{};
};

// Writes count consecutive array elements, starting at element 0 of the binding. Vulkan reads the
// image infos during the call, so callers can pass locals, but the set must not be in use by
// commands still pending on the GPU.
void WriteImage(DeviceContext& context, VkDescriptorSet set, std::uint32_t binding, std::uint32_t count,
                const VkDescriptorImageInfo* images, VkDescriptorType type) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = count;
    write.descriptorType = type;
    write.pImageInfo = images;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
}

// Builds a barrier for a range of the dust volume's mip levels; state.dust must already exist.
// Each level is tracked separately because during the bake one level is read while the next is
// written.
VkImageMemoryBarrier2 DustBarrier(std::uint32_t firstLevel, std::uint32_t levels, VkImageLayout from,
                                  VkImageLayout to, VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                                  VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = srcStage;
    barrier.srcAccessMask = srcAccess;
    barrier.dstStageMask = dstStage;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Ignored queue families mean that no ownership transfer takes place.
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = state.dust;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, firstLevel, levels, 0, 1};
    return barrier;
}

void Barrier(DeviceContext& context, VkCommandBuffer commands, const VkImageMemoryBarrier2& barrier) {
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

// Records the whole bake: the compute shader fills level 0, each smaller level is blitted from the
// one above it, and the volume ends up readable by fragment shaders. The image, the bake pipeline
// and the bake set must exist before this is called. Returns false if the command buffer can't be
// begun or ended.
bool RecordBake(DeviceContext& context, VkCommandBuffer commands) {
    const DeviceTable& table = context.deviceTable;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!CheckResult(table.vkBeginCommandBuffer(commands, &begin), "begin rift bake"))
        return false;
    // Starting from UNDEFINED discards the old contents, which is fine as the shader fills the
    // level from nothing and there is no earlier work to wait for.
    Barrier(context, commands,
            DustBarrier(0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_NONE,
                        VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                        VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT));
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, state.bake);
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, state.bakePipelineLayout, 0, 1,
                                  &state.bakeSet, 0, nullptr);
    // One workgroup for every 4 texels on each axis, so these counts and the shader's local size
    // have to change together.
    table.vkCmdDispatch(commands, DustSize / 4, DustSize / 4, DustSize / 4);
    // The first blit must not read level 0 until the shader's writes are finished and visible.
    Barrier(context, commands,
            DustBarrier(0, 1, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                        VK_PIPELINE_STAGE_2_BLIT_BIT, VK_ACCESS_2_TRANSFER_READ_BIT));
    // Every pass expects level - 1 to be in the transfer source layout: level 0 gets there through
    // the barrier above, later levels through the barrier at the end of the previous pass.
    for (std::uint32_t level = 1; level < DustLevels; ++level) {
        Barrier(context, commands,
                DustBarrier(level, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_BLIT_BIT,
                            VK_ACCESS_2_TRANSFER_WRITE_BIT));
        // Each level is half the size of the one above on all three axes. With a size of 64, level
        // 1 would read 64 and write 32, and level 2 would read 32 and write 16. DustLevels must
        // stay small enough that the shift never reaches 0.
        const auto source = static_cast<std::int32_t>(DustSize >> (level - 1));
        const auto destination = static_cast<std::int32_t>(DustSize >> level);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
        // The offsets at index 0 stay zero, so each blit covers the full level. Linear filtering
        // at exactly half size averages blocks of 2 by 2 by 2 texels.
        blit.srcOffsets[1] = {source, source, source};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.dstOffsets[1] = {destination, destination, destination};
        table.vkCmdBlitImage(commands, state.dust, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, state.dust,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        // Turns the level just written into the source for the next pass. The last level gets the
        // same treatment although nothing blits from it, which leaves all levels in one layout.
        Barrier(context, commands,
                DustBarrier(level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_BLIT_BIT,
                            VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_BLIT_BIT,
                            VK_ACCESS_2_TRANSFER_READ_BIT));
    }
    // Since every level is now a transfer source, a single barrier can move the whole volume to
    // its final layout. The fragment stage waits for the blits before it samples.
    Barrier(context, commands,
            DustBarrier(0, DustLevels, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_BLIT_BIT,
                        VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT,
                        VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT));
    return CheckResult(table.vkEndCommandBuffer(commands), "end rift bake");
}

// The column's and the swirl's draws set the depth pipelines' dynamic state.
void SetColumnDepthState(DeviceContext& context, VkCommandBuffer commands, bool write) {
    const DeviceTable& table = context.deviceTable;
    table.vkCmdSetCullMode(commands, VK_CULL_MODE_NONE);
    // The tunnel draw writes depth. The motes draw only tests against it, so motes are hidden by
    // nearer geometry but don't hide one another.
    table.vkCmdSetDepthWriteEnable(commands, write ? VK_TRUE : VK_FALSE);
    table.vkCmdSetDepthCompareOp(commands, VK_COMPARE_OP_LESS_OR_EQUAL);
    // Dynamic state persists between draws in a command buffer, so zero values are set explicitly
    // to replace any bias left by an earlier pass.
    table.vkCmdSetDepthBias(commands, 0.0f, 0.0f, 0.0f);
}

// The stage flags and size must agree with the push constant range declared in Create.
// DrawStormAndTunnel calls this twice, because the storm and the full-size pass need different
// target sizes in span.
void PushColumn(DeviceContext& context, VkCommandBuffer commands, const ColumnParameters& parameters) {
    context.deviceTable.vkCmdPushConstants(commands, state.tunnelPipelineLayout,
                                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                           sizeof(parameters), &parameters);
}

// Destroys replaced capture images once the GPU has finished the frame whose serial they were
// retired with. Later entries stay in the list until a following Prepare.
void RetireCaptures(DeviceContext& context, std::uint64_t completedSerial) {
    std::erase_if(state.retired, [&](RetiredCapture& retired) {
        if (retired.serial > completedSerial)
            return false;
        ColorTarget::Destroy(retired.target, context);
        return true;
    });
}

} // namespace

State& Current() {
    return state;
}

// Picks the smallest divisor, at least 2, that brings the storm's height to 540 or less. A height
// of 1080 gives 1619 / 540 = 2, 1081 gives 1620 / 540 = 3, and 720 would give 2 from the lower
// bound alone.
std::uint32_t StormDivisor(std::uint32_t height) {
    return std::max<std::uint32_t>(2, (height + 539) / 540);
}

// Divides both sides by the same divisor and rounds up, so a non-zero side never becomes 0. For
// 2560 by 1440 the divisor is 3, giving (2560 + 2) / 3 = 854 by (1440 + 2) / 3 = 480.
VkExtent2D StormExtent(VkExtent2D extent) {
    const std::uint32_t k = StormDivisor(extent.height);
    return {(extent.width + k - 1) / k, (extent.height + k - 1) / k};
}

// Returns the first slot that neither holds the retained image nor is still used by the GPU, or -1
// if there is none. With serials 7, 5, 6, retained slot 1 and completed serial 6, slot 0 is still
// busy, slot 1 is kept, and slot 2 is returned.
std::int32_t ChooseCaptureSlot(const std::vector<CaptureSlot>& ring, std::int32_t retained,
                               std::uint64_t completedSerial) {
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (static_cast<std::int32_t>(i) != retained && ring[i].serial <= completedSerial)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Returns an empty string when all the values are finite, otherwise a reason that Prepare logs. A
// NaN or infinity would otherwise go straight into the push constants and spread through the
// shader arithmetic.
std::string FindRiftFault(const RiftBlock& rift) {
    const float values[] = {rift.eye[0],     rift.eye[1],   rift.eye[2],     rift.axisX,
                            rift.axisY,      rift.radius,   rift.bottom,     rift.top,
                            rift.baseHeight, rift.progress, rift.spinOffset, rift.clock};
    for (const float value : values)
        if (!std::isfinite(value))
            return "a value of the rift block is not finite";
    for (const auto& row : rift.viewProjection)
        for (const float value : row)
            if (!std::isfinite(value))
                return "the rift's view projection is not finite";
    return {};
}

// Builds everything that doesn't depend on the screen size; storm and capture images are left to
// Prepare. A failure returns false without undoing earlier steps, so the objects made so far stay
// in the state for Destroy to release.
bool Create(VkFormat format, VkFormat depthFormat, std::uint64_t frameCount) {
    // The upper limit keeps every capture slot index within a signed 32-bit value, where -1 is
    // reserved for no slot.
    if (frameCount < 1 || frameCount > 0x7FFFFFFDull || depthFormat == VK_FORMAT_UNDEFINED)
        return false;
    DeviceContext& context = Context();
    const std::uint32_t count = static_cast<std::uint32_t>(frameCount);
    state.format = format;
    state.depthFormat = depthFormat;
    state.frames.resize(count);
    // One slot more than there are frames: each frame in flight can hold one while another keeps
    // the retained image.
    state.ring.resize(count + 1);

    // Binding 0 is the dust volume, written once by CreateDustVolume. Binding 1 is the frame's
    // storm image, rewritten by Prepare whenever that image is recreated.
    const VkDescriptorSetLayoutBinding tunnel[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    // An array of two images: element 0 is the retained capture and element 1 the one written this
    // frame.
    const VkDescriptorSetLayoutBinding vortex{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2,
                                              VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    const VkDescriptorSetLayoutBinding bake{0, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1,
                                            VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    if (!CreateSetLayout(context, tunnel, "create rift vortex descriptor layout", state.tunnelLayout) ||
        !CreateSetLayout(context, {&vortex, 1}, "create rift vortex descriptor layout", state.vortexLayout) ||
        !CreateSetLayout(context, {&bake, 1}, "create rift vortex descriptor layout", state.bakeLayout))
        return false;
    const VkPushConstantRange column{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                     sizeof(ColumnParameters)};
    const VkPushConstantRange swirl{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                    sizeof(SwirlParameters)};
    if (!CreatePipelineLayout(context, {&state.tunnelLayout, 1}, &column,
                              "create rift vortex pipeline layout", state.tunnelPipelineLayout) ||
        !CreatePipelineLayout(context, {&state.vortexLayout, 1}, &swirl, "create rift vortex pipeline layout",
                              state.vortexPipelineLayout) ||
        !CreatePipelineLayout(context, {&state.bakeLayout, 1}, nullptr, "create rift vortex pipeline layout",
                              state.bakePipelineLayout))
        return false;
    // Each frame has two sets with two samplers each, and the bake needs one more set with one
    // storage image. Three frames therefore need 12 samplers and 7 sets.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4 * count},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    if (!CreateDescriptorPool(context, sizes, 2 * count + 1, "create rift vortex descriptor pool",
                              state.pool) ||
        !CreateClampSampler(context, VK_FILTER_LINEAR, "create rift vortex sampler", state.vortexSampler))
        return false;
    for (FrameState& frame : state.frames)
        if (!AllocateDescriptorSet(context, state.pool, state.vortexLayout, "allocate rift vortex descriptor",
                                   frame.vortexSet) ||
            !AllocateDescriptorSet(context, state.pool, state.tunnelLayout, "allocate rift tunnel descriptor",
                                   frame.tunnelSet))
            return false;

    for (std::uint32_t pipeline = 0; pipeline < PipelineCount; ++pipeline) {
        // Depends on the storm, tunnel and motes constants coming before the swirl and retain
        // ones. These three share the column's layout and push constants; the other two use the
        // full-screen layout.
        const bool column = pipeline <= PipelineMotes;
        // The swirl and retain pipelines use the same fragment shader and differ only in this
        // specialization flag. The sRGB flag follows the output format, even for the storm, which
        // renders to StormFormat.
        const RiftConstants constants(format, pipeline == PipelineSwirl);
        VkPipelineColorBlendAttachmentState blend{};
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                               VK_COLOR_COMPONENT_B_BIT |
                               (pipeline == PipelineMotes ? 0 : VK_COLOR_COMPONENT_A_BIT);
        // Motes are added to what is already there: a source of 0.2 over 0.5 gives 0.7, whatever
        // order they are drawn in. Alpha is left untouched, both by the write mask above and by
        // the zero and one factors.
        if (pipeline == PipelineMotes) {
            blend.blendEnable = VK_TRUE;
            blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            blend.colorBlendOp = VK_BLEND_OP_ADD;
            blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
            blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            blend.alphaBlendOp = VK_BLEND_OP_ADD;
        }
        ColorPipelineDesc desc;
        desc.srgbTarget = constants.data.srgbTarget;
        desc.specialization = &constants.info;
        desc.blendAttachment = &blend;
        desc.colorFormat = pipeline == PipelineStorm ? StormFormat : format;
        // Must match the attachments used when drawing: only the tunnel and motes are drawn in a
        // pass with a depth attachment.
        desc.depthFormat =
            pipeline == PipelineTunnel || pipeline == PipelineMotes ? depthFormat : VK_FORMAT_UNDEFINED;
        desc.layout = column ? state.tunnelPipelineLayout : state.vortexPipelineLayout;
        const std::span<const std::uint32_t> fragments[PipelineCount] = {
            Shaders::RiftStormFrag(), Shaders::RiftTunnelFrag(), Shaders::RiftMotesFrag(),
            Shaders::RiftSwirlFrag(), Shaders::RiftSwirlFrag()};
        const ShaderPair shaders{pipeline == PipelineMotes ? Shaders::RiftMotesVert()
                                 : column                  ? Shaders::RiftColumnVert()
                                                           : Shaders::FullScreenUvVert(),
                                 fragments[pipeline], "create rift vortex vertex shader",
                                 "create rift vortex fragment shader"};
        if (!CreatePipelineFromShaders(context, desc, shaders, PipelineLabels[pipeline],
                                       state.pipelines[pipeline]))
            return false;
    }
    // Comes last because the dust setup uses the pool, the layouts and the per-frame sets made
    // above.
    return CreateDustVolume() && BakeDust();
}

// Creates the dust image, its memory, views and sampler, points the descriptor sets at them and
// builds the compute pipeline. The contents remain undefined until BakeDust has run.
bool CreateDustVolume() {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_3D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {DustSize, DustSize, DustSize};
    image.mipLevels = DustLevels;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Storage is for the compute shader's writes, both transfer uses are for the mip blits, and
    // sampled is for drawing.
    image.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!CheckResult(table.vkCreateImage(context.device, &image, nullptr, &state.dust),
                     "create rift dust volume") ||
        !BindImageMemory(context, state.dust, true, state.dustMemory))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = state.dust;
    view.viewType = VK_IMAGE_VIEW_TYPE_3D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, DustLevels, 0, 1};
    if (!CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &state.dustView),
                     "view rift dust volume"))
        return false;
    // Reuses the same description for a view of level 0 alone, which is the only level the shader
    // writes; the blits fill the rest.
    view.subresourceRange.levelCount = 1;
    if (!CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &state.dustLevel0),
                     "view rift dust bake"))
        return false;
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // Repeating on all axes lets the shaders use coordinates outside 0 to 1 and tile the volume.
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // Far above the last mip level, so the view's own level count is the limit.
    sampler.maxLod = 1000.0f;
    if (!CheckResult(table.vkCreateSampler(context.device, &sampler, nullptr, &state.dustSampler),
                     "create rift dust sampler") ||
        !AllocateDescriptorSet(context, state.pool, state.bakeLayout, "allocate rift bake set",
                               state.bakeSet))
        return false;
    const VkDescriptorImageInfo storage{VK_NULL_HANDLE, state.dustLevel0, VK_IMAGE_LAYOUT_GENERAL};
    WriteImage(context, state.bakeSet, 0, 1, &storage, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    // The volume never changes after the bake, so each frame's set is written once here. The bake
    // has to leave the image in the layout named in this descriptor.
    const VkDescriptorImageInfo dust{state.dustSampler, state.dustView, TargetShaderRead};
    for (FrameState& frame : state.frames)
        WriteImage(context, frame.tunnelSet, 0, 1, &dust, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);

    VkShaderModule module = VK_NULL_HANDLE;
    if (!CreateShaderModule(context, Shaders::RiftDustComp(), "create rift dust bake shader", module))
        return false;
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = state.bakePipelineLayout;
    const bool created =
        CheckResult(table.vkCreateComputePipelines(context.device, PipelineCache().pipelineCache, 1, &info,
                                                   nullptr, &state.bake),
                    "RiftVortex/DustBake");
    // A pipeline doesn't need its shader module once it has been created, so the module is
    // released whether creation worked or not.
    table.vkDestroyShaderModule(context.device, module, nullptr);
    if (!created) {
        state.bake = VK_NULL_HANDLE;
        return false;
    }
    // Reached only on success, when the new pipeline may have added data to the cache.
    MarkPipelineCacheChanged();
    return true;
}

// Submits the bake on the graphics queue and blocks until it finishes, so the volume is ready
// before any frame samples it. Vulkan requires that no other thread uses the queue during the
// submit. The temporary pool and fence are released on both success and failure.
bool BakeDust() {
    DeviceContext& context = Context();
    const DeviceTable& table = context.deviceTable;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = context.graphicsFamily;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    bool baked = CheckResult(table.vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool),
                             "create rift bake pool");
    allocate.commandPool = pool;
    // The chain stops at the first failure, so a null pool or command buffer never reaches a later
    // call.
    baked = baked &&
            CheckResult(table.vkAllocateCommandBuffers(context.device, &allocate, &commands),
                        "allocate rift bake commands") &&
            CheckResult(table.vkCreateFence(context.device, &fenceInfo, nullptr, &fence),
                        "create rift bake fence") &&
            RecordBake(context, commands);
    if (baked) {
        VkCommandBufferSubmitInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffer.commandBuffer = commands;
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        baked =
            CheckResult(table.vkQueueSubmit2(context.graphicsQueue, 1, &submit, fence), "submit rift bake") &&
            CheckResult(table.vkWaitForFences(context.device, 1, &fence, VK_TRUE,
                                              std::numeric_limits<std::uint64_t>::max()),
                        "wait rift bake");
    }
    if (fence)
        table.vkDestroyFence(context.device, fence, nullptr);
    // Destroying the pool also frees the command buffer allocated from it.
    if (pool)
        table.vkDestroyCommandPool(context.device, pool, nullptr);
    return baked;
}

// Sets up one frame slot and must run before the other per-frame functions use it. It may replace
// the slot's storm image and rewrite its descriptor sets at once, so the GPU must have finished
// the slot's previous commands. Returns true when there is nothing to draw, and false when the
// input is refused or an image can't be obtained.
bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkExtent2D extent,
             const RiftBlock& rift, float extra, std::uint64_t serial, std::uint64_t completedSerial) {
    if (slot >= state.frames.size())
        return false;
    // Done before the early returns so that old captures are released even while the rift is idle.
    RetireCaptures(context, completedSerial);
    FrameState& frame = state.frames[slot];
    // Clears what the slot's last use left behind. With capture at -1, SceneTarget returns null
    // and Composite does nothing, which is also the outcome of every early return below.
    frame.active = rift.active != 0;
    frame.capture = -1;
    frame.retained = -1;
    frame.swirl = false;
    const bool captures = rift.swirl != 0 || rift.retain != 0;
    if (!frame.active && !captures)
        return true;
    if (const std::string fault = FindRiftFault(rift); !fault.empty()) {
        Log::Error(Log::Format("Vulkan: rift refused: %s", fault.c_str()));
        frame.active = false;
        return false;
    }
    // An image can't have a zero side, and the aspect ratio further down divides by the height.
    if (extent.width == 0 || extent.height == 0) {
        frame.active = false;
        return false;
    }
    if (frame.active) {
        ColumnParameters& column = frame.column;
        // Flattens the matrix row by row: the element at row 1, column 2 goes to index 6.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                column.worldToClip[4 * r + c] = rift.viewProjection[r][c];
        column.tube[0] = rift.axisX;
        column.tube[1] = rift.axisY;
        column.tube[2] = rift.radius;
        column.tube[3] = rift.baseHeight;
        column.eye[0] = rift.eye[0];
        column.eye[1] = rift.eye[1];
        column.eye[2] = rift.eye[2];
        column.eye[3] = rift.clock;
        column.span[0] = rift.bottom;
        column.span[1] = rift.top;
        // The full target size. DrawStormAndTunnel replaces these two in a copy when it renders
        // the smaller storm image.
        column.span[2] = static_cast<float>(extent.width);
        column.span[3] = static_cast<float>(extent.height);
        const VkExtent2D storm = StormExtent(extent);
        // The storm image is kept from frame to frame and rebuilt only when missing or when the
        // reduced size changes.
        if (!frame.storm.image || frame.stormExtent.width != storm.width ||
            frame.stormExtent.height != storm.height) {
            ColorTarget::Destroy(frame.storm, context);
            // Cleared first so that, if Resize fails, the recorded size can't match on a later
            // call and pass for a finished image.
            frame.stormExtent = {};
            if (!ColorTarget::Resize(frame.storm, context, StormFormat, storm, false))
                return false;
            frame.stormExtent = storm;
            const VkDescriptorImageInfo image{state.vortexSampler, frame.storm.sampledView, TargetShaderRead};
            // The set still refers to the destroyed view, so it must be updated before it is bound
            // again.
            WriteImage(context, frame.tunnelSet, 1, 1, &image, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
        }
    }
    if (!captures)
        return true;

    // All slots share one size, so a change empties the whole ring. Frames in flight may still
    // read the old images, so they are handed to the retired list with the current serial instead
    // of being destroyed here.
    if (state.ringExtent.width != extent.width || state.ringExtent.height != extent.height) {
        for (CaptureSlot& capture : state.ring) {
            if (capture.target.image)
                state.retired.push_back({capture.target, serial});
            capture = {};
        }
        // Forgets the views each frame's set was written with, for every slot and not only this
        // one. A new view could get the same handle value as an old one, and the comparison below
        // would then skip a needed update.
        for (FrameState& other : state.frames)
            other.views = {};
        // The retained image had the old size and is gone from the ring, so this frame falls back
        // to its own capture.
        state.retained = -1;
        state.ringExtent = extent;
    }
    const std::int32_t e = ChooseCaptureSlot(state.ring, state.retained, completedSerial);
    if (e < 0) {
        Log::Error("Vulkan: rift refused: no capture slot is free");
        return false;
    }
    CaptureSlot& written = state.ring[static_cast<std::size_t>(e)];
    // Capture images are created on first use, so unused slots cost no image memory.
    if (!written.target.image && !ColorTarget::Resize(written.target, context, state.format, extent, false))
        return false;
    std::int32_t c = state.retained;
    // While retain is set, each frame becomes the new retained image. If serial 20 retains slot 0
    // and serial 21 clears the flag while writing slot 1, that frame uses slot 1 for both inputs
    // because the flag changed, yet slot 0 stays retained; serial 22 then writes another slot and
    // reads slot 0. With nothing retained, a frame also uses its own capture twice.
    if (rift.retain != 0 || rift.retain != rift.previousRetain || c < 0) {
        c = e;
        if (rift.retain != 0)
            state.retained = e;
    }
    written.serial = serial;
    // This frame also reads the retained image. Stamping it keeps the slot from being overwritten
    // before the frame finishes, even if a later frame retains another slot. Both indices may name
    // the same slot.
    state.ring[static_cast<std::size_t>(c)].serial = serial;
    frame.capture = e;
    frame.retained = c;
    frame.swirl = rift.swirl != 0;
    frame.swirlParameters.motion[0] = rift.progress;
    frame.swirlParameters.motion[1] = static_cast<float>(extent.width) / static_cast<float>(extent.height);
    frame.swirlParameters.motion[2] = rift.clock;
    frame.swirlParameters.motion[3] = rift.spinOffset;
    frame.swirlParameters.frame[0] = static_cast<float>(extent.height);
    frame.swirlParameters.frame[1] = extra;
    const std::array<VkImageView, 2> views{state.ring[static_cast<std::size_t>(c)].target.sampledView,
                                           written.target.sampledView};
    // Rewrites the set only when one of the images differs from what it already holds. The order
    // here must match the shader's array, retained first.
    if (views != frame.views) {
        const VkDescriptorImageInfo images[2] = {{state.vortexSampler, views[0], TargetShaderRead},
                                                 {state.vortexSampler, views[1], TargetShaderRead}};
        WriteImage(context, frame.vortexSet, 0, 2, images, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
        frame.views = views;
    }
    // Made ready as a colour attachment, since the scene is rendered into it before Composite
    // samples it.
    ColorTarget::Transition(written.target, context, commands, TargetAttachment);
    return true;
}

// Returns the image the scene should be rendered into, or null if this slot captures nothing. The
// pointer refers to a ring slot whose contents a later Prepare may replace, so it should be
// fetched again each frame.
const ColorTarget* SceneTarget(std::uint32_t slot) {
    if (slot >= state.frames.size() || state.frames[slot].capture < 0)
        return nullptr;
    return &state.ring[static_cast<std::size_t>(state.frames[slot].capture)].target;
}

// Runs two rendering passes: the storm into its own smaller image, then tunnel and motes over the
// caller's colour and depth. The caller must have ended its own rendering and left both images in
// the attachment layouts used below. Does nothing if the slot isn't active.
void DrawStormAndTunnel(DeviceContext& context, VkCommandBuffer commands, VkImageView color,
                        VkImageView depth, VkExtent2D extent, std::uint32_t slot) {
    if (slot >= state.frames.size() || !state.frames[slot].active)
        return;
    const DeviceTable& table = context.deviceTable;
    FrameState& frame = state.frames[slot];
    ColorTarget::Transition(frame.storm, context, commands, TargetAttachment);
    VkRenderingAttachmentInfo stormAttachment{};
    stormAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    stormAttachment.imageView = frame.storm.attachmentView;
    stormAttachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    stormAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    stormAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    stormAttachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, frame.stormExtent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &stormAttachment;
    table.vkCmdBeginRendering(commands, &rendering);
    SetViewportAndScissor(context, commands, frame.stormExtent);
    // Bound once for both passes: storm, tunnel and motes share this pipeline layout, so the set
    // stays valid when the pipeline changes.
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.tunnelPipelineLayout, 0, 1,
                                  &frame.tunnelSet, 0, nullptr);
    // A copy, so that frame.column keeps the full size for the second pass.
    ColumnParameters column = frame.column;
    column.span[2] = static_cast<float>(frame.stormExtent.width);
    column.span[3] = static_cast<float>(frame.stormExtent.height);
    PushColumn(context, commands, column);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[PipelineStorm]);
    table.vkCmdDraw(commands, ColumnVertices, 1, 0, 0);
    table.vkCmdEndRendering(commands);
    // The storm image must be finished and readable before the tunnel samples it in the next pass.
    ColorTarget::Transition(frame.storm, context, commands, TargetShaderRead);

    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    // Waits for earlier colour and depth writes, such as the scene's, before this pass loads,
    // tests and blends over them. Being a memory barrier, it changes no image layouts.
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask =
        VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                            VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                            VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    table.vkCmdPipelineBarrier2(commands, &dependency);

    VkRenderingAttachmentInfo colour{};
    colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colour.imageView = color;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Loaded and not cleared, because the column is drawn over the existing scene; the same goes
    // for depth.
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingAttachmentInfo depthAttachment{};
    depthAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depthAttachment.imageView = depth;
    depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Reuses the storm's rendering info. Layer and colour attachment counts carry over, while
    // area, colour and depth are replaced.
    rendering.renderArea = {{0, 0}, extent};
    rendering.pColorAttachments = &colour;
    rendering.pDepthAttachment = &depthAttachment;
    table.vkCmdBeginRendering(commands, &rendering);
    SetViewportAndScissor(context, commands, extent);
    PushColumn(context, commands, frame.column);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[PipelineTunnel]);
    SetColumnDepthState(context, commands, true);
    table.vkCmdDraw(commands, ColumnVertices, 1, 0, 0);
    // Motes follow the tunnel so that they are tested against its depth and added on top of its
    // colour.
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipelines[PipelineMotes]);
    SetColumnDepthState(context, commands, false);
    table.vkCmdDraw(commands, MoteVertices, 1, 0, 0);
    table.vkCmdEndRendering(commands);
}

// Draws the captured scene and the retained image into next, with or without the swirl. It must
// come after all rendering into SceneTarget, and outside any rendering pass, since it changes
// image layouts. Does nothing if the slot captured nothing.
void Composite(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView next) {
    if (slot >= state.frames.size() || state.frames[slot].capture < 0)
        return;
    const DeviceTable& table = context.deviceTable;
    FrameState& frame = state.frames[slot];
    ColorTarget& written = state.ring[static_cast<std::size_t>(frame.capture)].target;
    ColorTarget::Transition(written, context, commands, TargetShaderRead);
    ColorTarget::Transition(state.ring[static_cast<std::size_t>(frame.retained)].target, context, commands,
                            TargetShaderRead);
    const VkExtent2D extent{written.width, written.height};
    // The old contents of next can be dropped because the full-screen triangle covers every pixel.
    BeginColorStep(context, commands, next, extent, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS,
                            state.pipelines[frame.swirl ? PipelineSwirl : PipelineRetain]);
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, state.vortexPipelineLayout, 0, 1,
                                  &frame.vortexSet, 0, nullptr);
    table.vkCmdPushConstants(commands, state.vortexPipelineLayout,
                             VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                             sizeof(SwirlParameters), &frame.swirlParameters);
    table.vkCmdDraw(commands, 3, 1, 0, 0);
    table.vkCmdEndRendering(commands);
}

// Releases everything held in the state, including captures still waiting for their serial, so the
// GPU must have finished all work that uses them. It also serves after a Create that stopped
// halfway.
void Destroy(DeviceContext& context) {
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        for (FrameState& frame : state.frames)
            ColorTarget::Destroy(frame.storm, context);
        for (CaptureSlot& capture : state.ring)
            ColorTarget::Destroy(capture.target, context);
        for (RetiredCapture& retired : state.retired)
            ColorTarget::Destroy(retired.target, context);
        // The pass objects go in three groups, since each call takes a single pipeline layout and
        // set layout. Descriptor sets need no release of their own; they are freed with the pool.
        DestroyPassObjects(context, state.pipelines, state.tunnelPipelineLayout, state.pool,
                           state.tunnelLayout, state.vortexSampler);
        DestroyPassObjects(context, {&state.bake, 1}, state.vortexPipelineLayout, VK_NULL_HANDLE,
                           state.vortexLayout, state.dustSampler);
        DestroyPassObjects(context, {}, state.bakePipelineLayout, VK_NULL_HANDLE, state.bakeLayout,
                           VK_NULL_HANDLE);
        // Views go before their image, and the memory is freed only after the image bound to it is
        // destroyed.
        for (VkImageView view : {state.dustView, state.dustLevel0})
            if (view)
                table.vkDestroyImageView(context.device, view, nullptr);
        if (state.dust)
            table.vkDestroyImage(context.device, state.dust, nullptr);
        FreeMemory(context, state.dustMemory);
    }
    // Drops all stale handles and sizes, even when there is no device, so that a later Create
    // starts from the defaults.
    state = State{};
}

} // namespace Engine::Render::Vulkan::RiftVortex
