/*
 * Turns a ColorPipelineDesc into a graphics pipeline for dynamic rendering and supplies the
 * smaller pieces around it: shader modules, samplers, descriptor sets, barriers and the start of a
 * rendering. CreateColorPipeline draws on the shared state of PipelineCache and marks it changed
 * on success, so that cache should be created first if pipelines are to profit from it. When
 * recording, a pass begins the rendering, sets viewport and scissor, which the pipelines leave
 * dynamic, and then draws. Created handles belong to the caller.
 */
#include "render/vulkan/Pipelines.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/PipelineCache.h"

namespace Engine::Render::Vulkan {

// A format counts as sRGB when UnormCounterpart maps it to a different one; a format it returns
// unchanged does not.
bool IsSrgbFormat(VkFormat format) {
    return UnormCounterpart(format) != format;
}

// Vulkan wants the code size in bytes while the span counts 32-bit words: 100 words give 400.
bool CreateShaderModule(DeviceContext& context, std::span<const std::uint32_t> words, const char* label,
                        VkShaderModule& module) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size_bytes();
    info.pCode = words.data();
    return CheckResult(context.deviceTable.vkCreateShaderModule(context.device, &info, nullptr, &module),
                       label);
}

// The description selects one of three depth modes. Without a depth format there is no depth state
// and two dynamic states; with one and depthTestOnly, depth is tested but not written, still with
// two; with one alone it is a scene pipeline with six. The create structures point at each other
// and at the description, so they all have to stay alive until the creation call returns.
bool CreateColorPipeline(DeviceContext& context, const ColorPipelineDesc& desc, const char* label,
                         VkPipeline& pipeline) {
    // The default specialization: constant 0, read from the description's srgbTarget.
    const VkSpecializationMapEntry entry{0, 0, sizeof(VkBool32)};
    VkSpecializationInfo specialization{};
    specialization.mapEntryCount = 1;
    specialization.pMapEntries = &entry;
    specialization.dataSize = sizeof(VkBool32);
    specialization.pData = &desc.srgbTarget;

    VkPipelineShaderStageCreateInfo stages[2]{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = desc.vertexShader;
    // The vertex stage gets constants only from an explicit specialization. When one is given, it
    // serves both stages and srgbTarget is ignored, so it must carry the sRGB flag itself if the
    // shader needs it.
    stages[0].pSpecializationInfo = desc.specialization;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = desc.fragmentShader;
    stages[1].pSpecializationInfo = desc.specialization ? desc.specialization : &specialization;

    // With no bindings or attributes, the vertex shader has to derive its output from built-ins
    // such as the vertex index or from bound resources.
    VkPipelineVertexInputStateCreateInfo noVertices{};
    noVertices.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = desc.topology;
    // Only the counts are given; the rectangles are dynamic and come from SetViewportAndScissor or
    // the like.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays off through zero initialisation unless alphaBlend is set. A blendAttachment
    // in the description replaces this whole structure, write mask included.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    if (desc.alphaBlend) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = desc.blendAttachment ? desc.blendAttachment : &attachment;
    const bool depthAttached = desc.depthFormat != VK_FORMAT_UNDEFINED;
    const bool scene = depthAttached && !desc.depthTestOnly;
    // The order matters: the first two entries serve every pipeline, and the count below takes
    // either just those or all six. A new scene state goes at the end, with the count raised.
    const VkDynamicState dynamicStates[6] = {VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
                                             VK_DYNAMIC_STATE_CULL_MODE,          VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
                                             VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,   VK_DYNAMIC_STATE_DEPTH_BIAS};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    // For a scene pipeline, cull mode, depth write, compare op and bias values must be set in the
    // command buffer before drawing, since the static values given here are then ignored.
    dynamic.dynamicStateCount = scene ? 6 : 2;
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = scene ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    // The enable flag is static and only the bias values are dynamic, so a scene draw that wants
    // no bias sets them to zero.
    raster.depthBiasEnable = scene ? VK_TRUE : VK_FALSE;
    // Takes the place of a render pass. The formats must match the attachments of the rendering in
    // which the pipeline is used.
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &desc.colorFormat;
    rendering.depthAttachmentFormat = desc.depthFormat;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = desc.vertexInput ? desc.vertexInput : &noVertices;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    // The depth structure is filled in either way but handed over only when a depth format is
    // present.
    info.pDepthStencilState = depthAttached ? &depth : nullptr;
    info.pDynamicState = &dynamic;
    info.layout = desc.layout;
    const PFN_vkCreateGraphicsPipelines create =
        desc.create ? desc.create : context.deviceTable.vkCreateGraphicsPipelines;
    // The shared cache handle lets the driver reuse earlier compilations; a null handle is allowed
    // and just means no caching.
    if (!CheckResult(create(context.device, PipelineCache().pipelineCache, 1, &info, nullptr, &pipeline),
                     label)) {
        // Gives callers a definite null, so cleanup that tests the handle skips it.
        pipeline = VK_NULL_HANDLE;
        return false;
    }
    // Without this mark, SavePipelineCache would return early and the new pipeline would not reach
    // the file.
    MarkPipelineCacheChanged();
    return true;
}

// The update takes effect at once, not when commands run, so the set must not be in use by pending
// GPU work at this moment.
void WriteStorageBufferDescriptor(DeviceContext& context, VkDescriptorSet set, std::uint32_t binding, VkBuffer buffer,
                                  std::uint64_t range) {
    const VkDescriptorBufferInfo info{buffer, 0, range};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
}

// The code is the index into the table, so the order of entries is fixed by the codes. The bound
// check keeps the read inside: 8 gives destination colour, 9 gives zero. A further code needs both
// the array size and the check raised.
VkBlendFactor BlendFactorFromCode(std::uint32_t code) {
    constexpr VkBlendFactor factors[9] = {
        VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,                 VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_DST_COLOR};
    return code < 9 ? factors[code] : VK_BLEND_FACTOR_ZERO;
}

// The height is positive, so y runs downwards from the top left as is usual in Vulkan. An extent
// of 1920 by 1080 gives a viewport of 1920.0 by 1080.0 and a scissor of the same size.
void SetViewportAndScissor(DeviceContext& context, VkCommandBuffer commands, VkExtent2D extent) {
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, extent};
    context.deviceTable.vkCmdSetViewport(commands, 0, 1, &viewport);
    context.deviceTable.vkCmdSetScissor(commands, 0, 1, &scissor);
}

// The LOD limits stay zero, so sampling stays on the first mip level of the view. Anisotropy and
// depth comparison are off.
bool CreateClampSampler(DeviceContext& context, VkFilter filter, const char* label, VkSampler& sampler) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    return CheckResult(context.deviceTable.vkCreateSampler(context.device, &info, nullptr, &sampler), label);
}

// The pool must have room for one more set and its descriptors, otherwise the allocation fails.
// The set belongs to the pool and ends with it.
bool AllocateDescriptorSet(DeviceContext& context, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                           const char* label, VkDescriptorSet& set) {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    return CheckResult(context.deviceTable.vkAllocateDescriptorSets(context.device, &info, &set), label);
}

// Being a global memory barrier, it names no image and changes no layout. Record it after the
// earlier rendering has ended and before the next begins.
void ColorAttachmentBarrier(DeviceContext& context, VkCommandBuffer commands) {
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

// Unlike BeginColorStep, this leaves viewport and scissor to the caller, who also ends the
// rendering. The clear colour counts only when the load operation is clear.
void BeginColorRendering(DeviceContext& context, VkCommandBuffer commands, VkImageView view,
                         VkExtent2D extent, VkAttachmentLoadOp load, VkClearColorValue clear) {
    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = load;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue.color = clear;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
}

} // namespace Engine::Render::Vulkan
