/*
 * Builds the Vulkan pipelines, layouts and descriptor writes for drawing shadows, and records the
 * draws that use them. The pipelines leave viewport, scissor, cull mode and depth compare
 * operation dynamic, so a command buffer must set all four before it draws: SetBorderedViewport or
 * BeginShadowReceivers covers the first two, DrawShadowRecord the others. For one draw,
 * BindShadowGeometry comes first and compares the record with the one before it to skip repeated
 * binds; DrawShadowRecord then pushes the constants and issues the indexed draw. Creation
 * functions report failure through CheckResult and a false return.
 */
#include "render/vulkan/ShadowPassPipelines.h"

#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"

namespace Engine::Render::Vulkan {

// The state structures are locals that point at one another and into `desc`; Vulkan reads them
// only during the create call, so nothing has to outlive this function. The caller owns the
// resulting pipeline.
bool CreateShadowPipeline(DeviceContext& context, const ShadowPipelineDesc& desc, const char* label,
                          VkPipeline& pipeline) {
    VkPipelineShaderStageCreateInfo stages[2]{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.pName = "main";
        // Both stages receive the same specialization data, so a constant ID has the same value in
        // the vertex and the fragment shader.
        stage.pSpecializationInfo = desc.specialization;
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = desc.vertexShader;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = desc.fragmentShader;
    const VkVertexInputBindingDescription binding{0, desc.vertexStride, VK_VERTEX_INPUT_RATE_VERTEX};
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.attributes.size());
    input.pVertexAttributeDescriptions = desc.attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are still required although the rectangles are dynamic; the viewport and scissor
    // pointers may stay null for that reason.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = desc.depthTest ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = desc.depthWrite ? VK_TRUE : VK_FALSE;
    // This value has no effect on the draws, because the compare operation is in the dynamic list
    // below and DrawShadowRecord sets it. The test and write switches above are not dynamic and
    // stay fixed in the pipeline.
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &desc.blend;
    // A state listed here is ignored in the pipeline and must be set in the command buffer before
    // a draw. An entry added here needs a matching vkCmdSet call, and dynamicStateCount must
    // follow the array's length.
    const VkDynamicState dynamicStates[4] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                             VK_DYNAMIC_STATE_CULL_MODE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 4;
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &desc.colorFormat;
    rendering.depthAttachmentFormat = desc.depthFormat;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    // Chaining the attachment formats here takes the place of a render pass object (dynamic
    // rendering). The formats must match those of the attachments in use when the pipeline draws.
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    // An undefined depth format means there is no depth attachment, so the depth state is left out
    // and desc.depthTest and desc.depthWrite then have no effect.
    info.pDepthStencilState = desc.depthFormat != VK_FORMAT_UNDEFINED ? &depth : nullptr;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = desc.layout;
    if (!CheckResult(context.deviceTable.vkCreateGraphicsPipelines(context.device, PipelineCache().pipelineCache, 1,
                                                                   &info, nullptr, &pipeline),
                     label)) {
        // Callers find a null handle after a failure, whatever the handle held before the call.
        pipeline = VK_NULL_HANDLE;
        return false;
    }
    // Reached only after a successful creation, as that is when the shared pipeline cache may have
    // gained data.
    MarkPipelineCacheChanged();
    return true;
}

// The shader's output counts only through the factor, since the source term is multiplied by zero.
// With VK_BLEND_FACTOR_SRC_COLOR, a stored 0.8 and a shader output of 0.5 give 0.8 x 0.5 = 0.4,
// while an output of 1 leaves the pixel as it was. Alpha is outside the write mask, so the target
// keeps its alpha despite the zero alpha factors.
VkPipelineColorBlendAttachmentState ShadowReceiverBlend(VkBlendFactor destinationColor) {
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    blend.dstColorBlendFactor = destinationColor;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    return blend;
}

bool CreateShadowPipelineLayout(DeviceContext& context, std::span<const VkDescriptorSetLayout> sets, const char* label,
                                VkPipelineLayout& layout) {
    // Size and stages must agree with the vkCmdPushConstants call in DrawShadowRecord: a push has
    // to name all the stages of the range it touches, and its two 32-bit values fill these 8 bytes
    // exactly.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   2 * sizeof(std::uint32_t)};
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    info.pSetLayouts = sets.data();
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &push;
    return CheckResult(context.deviceTable.vkCreatePipelineLayout(context.device, &info, nullptr, &layout), label);
}

bool CreateOneBindingLayout(DeviceContext& context, VkDescriptorType type, VkShaderStageFlags stages,
                            const char* label, VkDescriptorSetLayout& layout) {
    // The binding number is 0, which is also the binding WriteSampledImage writes to.
    const VkDescriptorSetLayoutBinding binding{0, type, 1, stages, nullptr};
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    return CheckResult(context.deviceTable.vkCreateDescriptorSetLayout(context.device, &info, nullptr, &layout),
                       label);
}

bool CreateSkinPaletteLayout(DeviceContext& context, VkDescriptorSetLayout& layout) {
    return CreateOneBindingLayout(context, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_VERTEX_BIT,
                                  "create skin palette layout", layout);
}

// dstBinding and dstArrayElement stay zero from the initialisation, so the write goes to the first
// descriptor of binding 0. The image must be in shader-read-only layout by the time a shader
// samples it.
void WriteSampledImage(DeviceContext& context, VkDescriptorSet set, VkSampler sampler, VkImageView view) {
    const VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
}

// The order of the list is the order of preference. The comparison with `needed` demands all the
// bits: a format that offers sampling but not the requested attachment use is passed over. The
// physical device comes from the global Context(), not from a parameter.
VkFormat FirstFormatWith(std::initializer_list<VkFormat> formats, VkFormatFeatureFlags needed) {
    for (const VkFormat format : formats) {
        VkFormatProperties properties{};
        Entry().vkGetPhysicalDeviceFormatProperties(Context().physicalDevice, format, &properties);
        if ((properties.optimalTilingFeatures & needed) == needed)
            return format;
    }
    return VK_FORMAT_UNDEFINED;
}

void ShadowBarrier(DeviceContext& context, VkCommandBuffer commands) {
    // A global memory barrier names no image, so it orders the attachment accesses but changes no
    // image layout.
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                            VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

void BeginShadowReceivers(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
                          VkExtent2D extent) {
    Scene::BeginSceneRendering(context, commands, slot, color, extent, false);
    // The shadow pipelines carry no viewport or scissor of their own, so both are set here before
    // a receiver is drawn.
    SetViewportAndScissor(context, commands, extent);
}

// `size` must be greater than 2: the subtraction is unsigned, so 1 would wrap to a huge extent,
// and 2 would give an empty viewport. For 1024 the drawn square covers pixels 1 to 1022 on both
// axes.
void SetBorderedViewport(DeviceContext& context, VkCommandBuffer commands, std::uint32_t size) {
    const VkViewport viewport{1.0f, 1.0f, static_cast<float>(size - 2), static_cast<float>(size - 2), 0.0f, 1.0f};
    const VkRect2D scissor{{1, 1}, {size - 2, size - 2}};
    context.deviceTable.vkCmdSetViewport(commands, 0, 1, &viewport);
    context.deviceTable.vkCmdSetScissor(commands, 0, 1, &scissor);
}

std::uint32_t ShadowGeometryNumber(std::int32_t geometry) {
    return geometry < 0 ? ShadowStaticGeometry : static_cast<std::uint32_t>(geometry);
}

// The comparison is arranged so that it can't overflow: first + count could wrap in 32 bits, while
// total - first is evaluated only once first <= total is known. With 36 indices, first 30 and
// count 6 pass, but count 9 fails because only 6 remain. An empty range passes, even at first ==
// total. A null geometry entry counts as having no indices.
bool ShadowRangeValid(std::span<const std::shared_ptr<const SceneGeometry>> geometries, std::uint64_t staticIndices,
                      std::uint32_t geometry, std::uint32_t first, std::uint32_t count) {
    std::uint64_t total = staticIndices;
    if (geometry != ShadowStaticGeometry)
        total = geometry < geometries.size() && geometries[geometry] ? geometries[geometry]->indices.size() : 0;
    return first <= total && count <= total - first && count % 3 == 0;
}

VkCullModeFlags ShadowCullMode(const ShadowDrawRecord& draw) {
    // Two-sided wins over cullFront when both flags are set.
    return draw.twoSided ? VK_CULL_MODE_NONE : draw.cullFront ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_BACK_BIT;
}

void ClearBoundGeometry(std::uint32_t slot) {
    // Static buffers are bound directly, past the slot's record of its bound geometry. Clearing
    // the record keeps a later scene bind from relying on buffers that have since been replaced.
    Scene::Gpu().frames[slot].boundGeometry = nullptr;
}

// `previous` must be the record drawn just before in the same command buffer, or null for the
// first draw. For geometry numbers static, static, 3, 3, 7 the calls bind pipeline 0 with the
// static buffers, nothing, pipeline 1 with geometry 3, nothing, and then geometry 7 alone.
void BindShadowGeometry(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const ShadowRangeDraw& how,
                        const ShadowDrawRecord& draw, const ShadowDrawRecord* previous) {
    const DeviceTable& table = context.deviceTable;
    const bool isStatic = draw.geometry == ShadowStaticGeometry;
    // A null `previous` counts as a change of kind. The later read of previous->geometry depends
    // on this, since it is reached only when kindChanged is false.
    const bool kindChanged = !previous || (previous->geometry == ShadowStaticGeometry) != isStatic;
    if (kindChanged)
        table.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, how.pipelines[isStatic ? 0 : 1]);
    if (isStatic) {
        if (kindChanged) {
            const VkDeviceSize offset = 0;
            table.vkCmdBindVertexBuffers(commands, 0, 1, &how.staticVertices, &offset);
            table.vkCmdBindIndexBuffer(commands, how.staticIndices, 0, VK_INDEX_TYPE_UINT32);
            ClearBoundGeometry(slot);
        }
    } else if (kindChanged || previous->geometry != draw.geometry) {
        Scene::BindGeometry(context, commands, slot, static_cast<std::int32_t>(draw.geometry));
    }
}

void DrawShadowRecord(DeviceContext& context, VkCommandBuffer commands, const ShadowRangeDraw& how,
                      const ShadowDrawRecord& draw, std::uint32_t position) {
    const DeviceTable& table = context.deviceTable;
    // `position` is the record's index in the whole draw list, not within the range being drawn,
    // so shader data indexed by it has to follow the list's order.
    const std::uint32_t constants[2] = {position, draw.firstSkinBone};
    table.vkCmdPushConstants(commands, how.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                             sizeof constants, constants);
    table.vkCmdSetCullMode(commands, ShadowCullMode(draw));
    // A receiver decides per record, from its depthTest byte; a caster uses one setting for the
    // whole range. Without the less-or-equal test the operation becomes ALWAYS, which lets
    // fragments through with no change to the pipeline's fixed depth test switch.
    const bool lessEqual = how.receiver ? draw.depthTest != 0 : how.casterCompareLessEqual;
    table.vkCmdSetDepthCompareOp(commands, lessEqual ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_ALWAYS);
    table.vkCmdDrawIndexed(commands, draw.indexCount, 1, draw.firstIndex, 0, 0);
}

} // namespace Engine::Render::Vulkan
