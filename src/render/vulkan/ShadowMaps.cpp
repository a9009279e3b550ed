/*
 * Draws the player's shadow casters into depth maps and supplies shadow receivers with those maps
 * and their matrices. Create builds two map sizes, the comparison sampler, one receiver set per
 * frame slot and the caster pipeline. Render fills the maps and stores the projections it used;
 * PrepareReceivers turns the stored projections into the uniform block, so the matrices belong to
 * what the maps hold. Both work on one shared state and track each map's layout through
 * TransitionMap. Destroy releases everything, including what a failed Create left behind.
 */
#include "render/vulkan/ShadowMaps.h"

#include "core/Log.h"
#include "core/math/Matrix4.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/SceneRecords.h"
#include "render/vulkan/ShaderWords.h"

#include <cstring>

namespace Engine::Render::Vulkan::ShadowMaps {
namespace {

// The helpers here read handles and the depth format from this object rather than taking them as
// arguments, so Create has to fill it in dependency order.
State shadowState;
// Indexed by the map group: group 0 holds the 512 maps, group 1 the 1024 maps.
constexpr std::uint32_t MapSizes[2] = {512, 1024};

Math::Matrix4 ToMatrix(const float (&m)[4][4]) {
    Math::Matrix4 out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
}

// Prefers the 16-bit format and falls back to 32-bit float. Each candidate needs all three uses at
// once: sampling by receivers, drawing by casters and the transfer clear of maps that were never
// drawn. Optimal tiling is queried because CreateMap uses it.
VkFormat ChooseShadowFormat() {
    constexpr VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                            VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                            VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    for (const VkFormat format : {VK_FORMAT_D16_UNORM, VK_FORMAT_D32_SFLOAT}) {
        VkFormatProperties properties{};
        Entry().vkGetPhysicalDeviceFormatProperties(Context().physicalDevice, format, &properties);
        if ((properties.optimalTilingFeatures & needed) == needed)
            return format;
    }
    return VK_FORMAT_UNDEFINED;
}

// Needs shadowState.depthFormat chosen first. On failure the handles made so far stay in the map
// for Destroy to release.
bool CreateMap(DeviceContext& context, Map& map, std::uint32_t size) {
    const DeviceTable& table = context.deviceTable;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = shadowState.depthFormat;
    info.extent = {size, size, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The transfer bit is for the clear in PrepareReceivers, which gives an unused map defined
    // contents.
    info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                 VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!CheckResult(table.vkCreateImage(context.device, &info, nullptr, &map.image), "create shadow map") ||
        !BindImageMemory(context, map.image, true, map.memory))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = map.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = shadowState.depthFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    return CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &map.view), "create shadow map view");
}

bool CreateLayout(DeviceContext& context, const VkDescriptorSetLayoutBinding* bindings, std::uint32_t count,
                  const char* label, VkDescriptorSetLayout& layout) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = count;
    info.pBindings = bindings;
    return CheckResult(context.deviceTable.vkCreateDescriptorSetLayout(context.device, &info, nullptr, &layout),
                       label);
}

// Reads the shader modules, pipeline layout and depth format from the shared state, so it must run
// last in Create. The pipeline writes depth only and has no colour attachment.
bool CreateCasterPipeline(DeviceContext& context) {
    State& s = shadowState;
    const VkVertexInputBindingDescription binding{0, sizeof(SceneVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Byte offsets into SceneVertex: three floats at 0, two floats at 12, four 16-bit integers at
    // 44 and three floats at 52, directly after those eight bytes. Bytes 20 to 43 are not read. A
    // change to SceneVertex or to the shader's input locations has to be repeated here.
    const VkVertexInputAttributeDescription attributes[4] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
        {2, 0, VK_FORMAT_R16G16B16A16_UINT, 44},
        {3, 0, VK_FORMAT_R32G32B32_SFLOAT, 52},
    };
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = 4;
    input.pVertexAttributeDescriptions = attributes;
    VkPipelineShaderStageCreateInfo stages[2]{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = s.vertexShader;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = s.fragmentShader;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are given, since viewport and scissor are dynamic and Render sets them for
    // each map.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Render negates clip-space y, which reverses the winding on screen, so this value and that
    // negation have to change together.
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    // Keeps the depth nearest the light; the clear value of 1 is the farthest, so the first
    // surface in range passes.
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    const VkDynamicState dynamicStates[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                             VK_DYNAMIC_STATE_CULL_MODE};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 3;
    dynamic.pDynamicStates = dynamicStates;
    // Stands in for a render pass object: the pipeline is made for dynamic rendering, and this
    // format must equal that of the view Render attaches.
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.depthAttachmentFormat = s.depthFormat;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = s.pipelineLayout;
    if (!CheckResult(context.deviceTable.vkCreateGraphicsPipelines(context.device, PipelineCache().pipelineCache, 1,
                                                                   &info, nullptr, &s.pipeline),
                     "ShadowPass/Depth")) {
        // Keeps the handle null after a failure, so Destroy skips it.
        s.pipeline = VK_NULL_HANDLE;
        return false;
    }
    MarkPipelineCacheChanged();
    return true;
}

} // namespace

// Returns the live state, not a copy, so callers see later changes and their writes take effect
// here.
State& Current() {
    return shadowState;
}

// Drops the remembered projections by returning them to their defaults, then sets each fade to 1.
void ResetStored() {
    shadowState.stored = Stored{};
    for (PlayerShadowProjection& projection : shadowState.stored.projections)
        projection.fade = 1.0f;
}

// Stops at the first failure and returns false without cleaning up; Destroy then releases what
// exists. Handles are overwritten without a check, so Destroy has to run between two calls.
// textureLayout becomes set 0 of the caster pipeline.
bool Create(DeviceContext& context, std::uint32_t frameCount, VkDescriptorSetLayout textureLayout) {
    State& s = shadowState;
    const DeviceTable& table = context.deviceTable;
    ResetStored();
    // A descriptor pool must allow at least one set, so zero frames cannot be served.
    if (frameCount == 0)
        return false;
    s.depthFormat = ChooseShadowFormat();
    if (s.depthFormat == VK_FORMAT_UNDEFINED) {
        Log::Error("Vulkan: no shadow map format can be sampled, cleared and drawn");
        return false;
    }
    // Both sizes are created up front, so a frame can switch between 512 and 1024 without
    // allocating images.
    for (int group = 0; group < 2; ++group)
        for (Map& map : s.maps[group])
            if (!CreateMap(context, map, MapSizes[group]))
                return false;

    // The sampler returns comparison results instead of depths: 1 where the reference is at or
    // nearer than the stored depth. Outside the map the border reads as depth 1, so a reference up
    // to 1 passes and the receiver stays lit there.
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    sampler.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    sampler.compareEnable = VK_TRUE;
    sampler.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    if (!CheckResult(table.vkCreateSampler(context.device, &sampler, nullptr, &s.comparisonSampler),
                     "create shadow comparison sampler"))
        return false;

    const VkDescriptorSetLayoutBinding receiver[2] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, MaxPlayerShadowProjections, VK_SHADER_STAGE_FRAGMENT_BIT,
         nullptr}};
    const VkDescriptorSetLayoutBinding palette{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT,
                                               nullptr};
    if (!CreateLayout(context, receiver, 2, "create shadow receiver layout", s.receiverLayout))
        return false;
    // Sized for exactly one set per frame slot, with one uniform buffer and two maps in each: 3
    // slots need 3 buffers and 6 samplers. The 2 has to agree with MaxPlayerShadowProjections, the
    // array size in the layout.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, frameCount},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * frameCount}};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = frameCount;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &pool, nullptr, &s.receiverPool),
                     "create shadow receiver pool"))
        return false;
    // Each slot has its own set and uniform buffer, so preparing one frame does not rewrite data
    // that another slot's frame may still be reading.
    s.receivers.resize(frameCount);
    for (Receiver& r : s.receivers)
        if (!AllocateDescriptorSet(context, s.receiverPool, s.receiverLayout, "allocate shadow receiver", r.set))
            return false;
    if (!CreateLayout(context, &palette, 1, "create skin palette layout", s.skinPaletteLayout))
        return false;

    // The order fixes the set numbers Render binds: 0 for the material's textures, 1 for the skin
    // palette.
    const VkDescriptorSetLayout layouts[2] = {textureLayout, s.skinPaletteLayout};
    // One range covers the whole Caster for both stages, so each push has to name both stage
    // flags.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Caster)};
    VkPipelineLayoutCreateInfo pipelineLayout{};
    pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayout.setLayoutCount = 2;
    pipelineLayout.pSetLayouts = layouts;
    pipelineLayout.pushConstantRangeCount = 1;
    pipelineLayout.pPushConstantRanges = &push;
    // The chain runs left to right and stops at the first failure, so the pipeline is only built
    // once its layout and both modules exist.
    return CheckResult(table.vkCreatePipelineLayout(context.device, &pipelineLayout, nullptr, &s.pipelineLayout),
                       "create shadow pipeline layout") &&
           CreateShaderModule(context, Shaders::ShadowCasterVert(), "create shadow vertex shader", s.vertexShader) &&
           CreateShaderModule(context, Shaders::ShadowCasterFrag(), "create shadow fragment shader",
                              s.fragmentShader) &&
           CreateCasterPipeline(context);
}

// Moves a map from its tracked layout to the requested one. The tracking is right only if all
// layout changes of a map go through here and the command buffers are submitted in the order they
// were recorded.
void TransitionMap(DeviceContext& context, VkCommandBuffer commands, Map& map, VkImageLayout layout) {
    // Gives the stages and accesses that use a map in a given layout, and serves both sides of the
    // barrier. An undefined map takes the default case: there is no earlier work to wait for, and
    // its old contents may be discarded.
    const auto masks = [](VkImageLayout l, VkPipelineStageFlags2& stage, VkAccessFlags2& access) {
        switch (l) {
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
            stage = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
            access = VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            break;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            stage = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
            access = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
            break;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            stage = VK_PIPELINE_STAGE_2_CLEAR_BIT;
            access = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            break;
        default:
            stage = VK_PIPELINE_STAGE_2_NONE;
            access = VK_ACCESS_2_NONE;
        }
    };
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    masks(map.layout, barrier.srcStageMask, barrier.srcAccessMask);
    masks(layout, barrier.dstStageMask, barrier.dstAccessMask);
    barrier.oldLayout = map.layout;
    barrier.newLayout = layout;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = map.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
    // Updated when the barrier is recorded, not when the GPU executes it.
    map.layout = layout;
}

// Fills the slot's uniform block and points its descriptor set at the maps of the frame's size.
// Returns false for an unknown slot, a size other than 0, 512 or 1024, too many projections, or a
// failed upload. Render repeats none of these checks.
bool PrepareReceivers(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame) {
    State& s = shadowState;
    const std::uint32_t mapSize = frame.playerShadowSize;
    if (slot >= s.receivers.size() || (mapSize != 0 && mapSize != 512 && mapSize != 1024) ||
        frame.playerShadow.projectionCount > MaxPlayerShadowProjections)
        return false;
    // Stored projections count only for the same size and key. If the last Render drew 512 maps
    // and this frame asks for 1024, the other group does not hold those shadows, so the
    // projections are dropped.
    if (mapSize == 0 || mapSize != s.stored.mapSize || frame.playerShadowKey != s.stored.generation)
        ResetStored();
    // Size 0 also selects group 0, so the descriptor set still names real maps when shadows are
    // off.
    const int group = mapSize == 1024 ? 1 : 0;
    const float n = static_cast<float>(MapSizes[group]);
    // Fits clip space into the map without its one-texel border, matching Render's viewport. For n
    // = 512 the scale is 510 / 1024 = 0.498046875, so clip -1 lands at 0.001953125, which is
    // 1/512, and clip +1 at 511/512.
    const float scale = (n - 2.0f) / (2.0f * n);
    // Written for row vectors, with the 0.5 offsets in the last row. The negative y scale goes
    // with the y negation in Render: clip y +1 is drawn at the top of the map and is looked up
    // there.
    const Math::Matrix4 toTexture{{{scale, 0, 0, 0}, {0, -scale, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    Scene::Shadows block;
    block.settings[0] = static_cast<float>(s.stored.count);
    for (std::uint32_t i = 0; i < s.stored.count; ++i) {
        const PlayerShadowProjection& p = s.stored.projections[i];
        Math::Matrix4 product;
        Math::Multiply4x4(product, ToMatrix(p.view), ToMatrix(p.projection));
        Math::Multiply4x4(product, product, toTexture);
        std::memcpy(block.projections[i].worldToTexture, product.m, sizeof product.m);
        block.projections[i].fade[0] = p.nearPlane;
        // The reciprocal lets the range be applied by multiplying: near 10 and far 60 give 1 / 50
        // = 0.02. An empty or reversed range gives 0 instead of dividing by zero or going
        // negative.
        block.projections[i].fade[1] = p.farPlane > p.nearPlane ? 1.0f / (p.farPlane - p.nearPlane) : 0.0f;
        block.projections[i].fade[2] = p.fade;
    }
    Receiver& receiver = s.receivers[slot];
    // Comes before the descriptor write, which needs the handle of the buffer filled here.
    if (!Buffer::Upload(receiver.uniform, context, &block, sizeof block, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT))
        return false;
    // The set is rewritten only when the slot's map group changes. Sizes 512, 512, 1024 in one
    // slot cause a write on the first and third frames; the block's contents are uploaded every
    // time.
    if (receiver.writtenSize != MapSizes[group]) {
        // A map that was never drawn still needs a defined layout and contents before it is bound.
        // Clearing it to depth 1 makes it cast no shadow.
        for (Map& map : s.maps[group])
            if (map.layout == VK_IMAGE_LAYOUT_UNDEFINED) {
                TransitionMap(context, commands, map, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                const VkClearDepthStencilValue clear{1.0f, 0};
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
                context.deviceTable.vkCmdClearDepthStencilImage(commands, map.image,
                                                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
                TransitionMap(context, commands, map, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            }
        const VkDescriptorBufferInfo uniform{receiver.uniform.buffer, 0, sizeof block};
        const VkDescriptorImageInfo images[2] = {
            {s.comparisonSampler, s.maps[group][0].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {s.comparisonSampler, s.maps[group][1].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        VkWriteDescriptorSet writes[2]{};
        for (VkWriteDescriptorSet& write : writes) {
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = receiver.set;
        }
        writes[0].dstBinding = 0;
        writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[0].pBufferInfo = &uniform;
        writes[1].dstBinding = 1;
        writes[1].descriptorCount = 2;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = images;
        context.deviceTable.vkUpdateDescriptorSets(context.device, 2, writes, 0, nullptr);
        // Recorded after the write, so the next call for this slot can skip it.
        receiver.writtenSize = MapSizes[group];
    }
    return true;
}

// Records one depth pass per projection and then remembers the projections. Slot, map size and
// projection count are used unchecked, so the frame has to have passed PrepareReceivers. It begins
// rendering itself, so no rendering may be active on the command buffer.
void Render(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame) {
    State& s = shadowState;
    const std::uint32_t mapSize = frame.playerShadowSize;
    // With shadows off, the stored projections are forgotten so that receivers do not go on using
    // the old maps.
    if (mapSize == 0) {
        ResetStored();
        return;
    }
    const DeviceTable& table = context.deviceTable;
    const int group = mapSize == 1024 ? 1 : 0;
    Scene::FrameResources& resources = Scene::Gpu().frames[slot];
    for (std::uint32_t i = 0; i < frame.playerShadow.projectionCount; ++i) {
        Map& map = s.maps[group][i];
        const std::vector<std::uint64_t>& casters = frame.playerShadow.casters[i];
        // No caster in view and nothing but the clear depth in the map: clearing it again would give the
        // same map, so nothing is recorded.
        if (casters.empty() && map.holdsClear && map.layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            continue;
        TransitionMap(context, commands, map, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        VkRenderingAttachmentInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth.imageView = map.view;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Each redraw starts from depth 1, so nothing from the map's previous contents has to be
        // kept.
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depth.clearValue.depthStencil = {1.0f, 0};
        VkRenderingInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        rendering.renderArea = {{0, 0}, {mapSize, mapSize}};
        rendering.layerCount = 1;
        rendering.pDepthAttachment = &depth;
        table.vkCmdBeginRendering(commands, &rendering);
        // Leaves a border of one texel untouched at the clear depth: a 512 map is drawn from texel
        // 1 to 510. Without it, casters at the edge would reach the outermost texels. The scale in
        // PrepareReceivers assumes this same inset.
        const VkViewport viewport{1.0f, 1.0f, static_cast<float>(mapSize - 2), static_cast<float>(mapSize - 2),
                                  0.0f, 1.0f};
        const VkRect2D scissor{{1, 1}, {mapSize - 2, mapSize - 2}};
        table.vkCmdSetViewport(commands, 0, 1, &viewport);
        table.vkCmdSetScissor(commands, 0, 1, &scissor);
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipeline);
        if (!casters.empty()) {
            resources.boundGeometry = nullptr;
            // The palette is the same for all casters, so set 1 is bound once per map, while set 0
            // changes with each material below.
            table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 1, 1,
                                          &resources.skinPaletteSet, 0, nullptr);
        }
        const PlayerShadowProjection& projection = frame.playerShadow.projections[i];
        Math::Matrix4 lightToClip;
        // Vectors are rows, so the view comes before the projection. The product is shared by all
        // casters of this map.
        Math::Multiply4x4(lightToClip, ToMatrix(projection.view), ToMatrix(projection.projection));
        for (const std::uint64_t index : casters) {
            const ShadowCasterDraw& c = frame.shadowCasters[index];
            Caster constants;
            Math::Matrix4 objectToClip;
            Math::Multiply4x4(objectToClip, ToMatrix(c.objectToWorld), lightToClip);
            // With row vectors, column 1 of every row makes up clip y. Flipping it has to stay in
            // step with the texture matrix in PrepareReceivers and the pipeline's front face.
            for (int r = 0; r < 4; ++r)
                objectToClip.m[r][1] = -objectToClip.m[r][1];
            std::memcpy(constants.objectToClip, objectToClip.m, sizeof constants.objectToClip);
            constants.firstSkinBone = c.firstSkinBone;
            // 0 culls nothing, 1 culls back faces and any other value culls front faces.
            table.vkCmdSetCullMode(commands, c.cullMode == 0   ? VK_CULL_MODE_NONE
                                             : c.cullMode == 1 ? VK_CULL_MODE_BACK_BIT
                                                               : VK_CULL_MODE_FRONT_BIT);
            // A caster whose geometry cannot be bound is left out, and the rest of the map is
            // still drawn.
            if (!Scene::BindGeometry(context, commands, slot, c.geometry))
                continue;
            // Each material redraws the caster's whole index range with its own texture, uv
            // transform and alpha test.
            for (std::uint32_t k = 0; k < c.materialCount; ++k) {
                const std::uint32_t itemIndex = c.firstMaterial + k;
                const MaterialRecord& item = frame.materials[itemIndex];
                // Materials of these pass kinds write no depth, so a caster made only of them
                // leaves no shadow.
                if (item.passKind == 8 || item.passKind == 9 || item.passKind == 12)
                    continue;
                // The first elements of uvMatrix are the basis, and elements 4 and 5 are the
                // offset.
                std::memcpy(constants.uvBasis, item.uvMatrix, sizeof constants.uvBasis);
                constants.uvOffset[0] = item.uvMatrix[4];
                constants.uvOffset[1] = item.uvMatrix[5];
                constants.alphaReference = item.alpha;
                // All nonzero test kinds are reduced to 1 here, so the caster shader is not told
                // which kind it was.
                constants.alphaTest = item.alphaTestKind != 0 ? 1 : 0;
                table.vkCmdPushConstants(commands, s.pipelineLayout,
                                         VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof constants,
                                         &constants);
                // Texture sets are indexed like the frame's materials, so both use itemIndex.
                table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 1,
                                              &resources.textureSets[itemIndex].first, 0, nullptr);
                table.vkCmdDrawIndexed(commands, c.indexCount, 1, c.firstIndex, 0, 0);
            }
        }
        table.vkCmdEndRendering(commands);
        // Returns the map to the layout named in the receivers' descriptors, and makes the depth
        // writes visible to their fragment shaders.
        TransitionMap(context, commands, map, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // Judged by the caster list, not by what was drawn. If every caster was skipped, the map
        // counts as drawn and is merely cleared once more when the list becomes empty.
        map.holdsClear = casters.empty();
    }
    // Stored together with the size and key they were drawn for, which PrepareReceivers compares.
    // All entries are copied, but only the first count of them are read back.
    for (std::uint32_t i = 0; i < MaxPlayerShadowProjections; ++i)
        s.stored.projections[i] = frame.playerShadow.projections[i];
    s.stored.count = frame.playerShadow.projectionCount;
    s.stored.mapSize = mapSize;
    s.stored.generation = frame.playerShadowKey;
}

// Works on a partly built state, because each handle is tested before it is destroyed. The GPU
// must have finished with these objects. Without a device nothing is released, yet the state is
// still reset.
void Destroy(DeviceContext& context) {
    State& s = shadowState;
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        if (s.pipeline)
            table.vkDestroyPipeline(context.device, s.pipeline, nullptr);
        for (VkShaderModule module : {s.vertexShader, s.fragmentShader})
            if (module)
                table.vkDestroyShaderModule(context.device, module, nullptr);
        if (s.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, s.pipelineLayout, nullptr);
        // Destroying the pool also frees the receiver sets, so they are not released one by one.
        if (s.receiverPool)
            table.vkDestroyDescriptorPool(context.device, s.receiverPool, nullptr);
        for (Receiver& r : s.receivers)
            Buffer::Destroy(r.uniform, context);
        for (VkDescriptorSetLayout layout : {s.skinPaletteLayout, s.receiverLayout})
            if (layout)
                table.vkDestroyDescriptorSetLayout(context.device, layout, nullptr);
        if (s.comparisonSampler)
            table.vkDestroySampler(context.device, s.comparisonSampler, nullptr);
        for (auto& group : s.maps)
            for (Map& map : group) {
                // The view goes before its image, and the memory goes last, once the image bound
                // to it is gone.
                if (map.view)
                    table.vkDestroyImageView(context.device, map.view, nullptr);
                if (map.image)
                    table.vkDestroyImage(context.device, map.image, nullptr);
                FreeMemory(context, map.memory);
            }
    }
    // Clears all handles, layouts and receivers, so a second call finds nothing to destroy and
    // Create can start afresh.
    s = State{};
    ResetStored();
}

} // namespace Engine::Render::Vulkan::ShadowMaps
