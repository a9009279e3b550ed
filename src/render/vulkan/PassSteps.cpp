/*
 * Creates and destroys the Vulkan objects of a composition pass and records the start of its
 * drawing. A pass makes its set layout before the pipeline layout that refers to it, and that
 * before its pipelines, which CreatePipelineFromShaders builds through CreateColorPipeline. A
 * failed creation returns false and leaves earlier objects with the caller, who can hand them to
 * DestroyPassObjects with null for those absent. While recording, BeginColorStep opens a rendering
 * and ColorWriteBarrier goes between two renderings into the same image. No state is kept here.
 */
#include "render/vulkan/PassSteps.h"

#include "render/vulkan/CheckResult.h"

namespace Engine::Render::Vulkan {

// The caller ends the rendering with vkCmdEndRendering. Pipelines from CreateColorPipeline take
// viewport and scissor as dynamic state, so both must be recorded before a draw; doing it here
// covers the whole step.
void BeginColorStep(DeviceContext& context, VkCommandBuffer commands, VkImageView view, VkExtent2D extent,
                    VkAttachmentLoadOp load) {
    // The clear value stays zero, so a load operation of clear gives transparent black.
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

// Only colour output waits for colour output, so earlier stages of the later draws may still
// overlap the first drawing. Read access is included because blending and a load operation of load
// both read the attachment.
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

// info points into this object's own data and entries, so the object must live until the pipeline
// is created, and a copy would still point at its source. With an sRGB format and stage 3, data
// holds {1, 3} in 8 bytes: constant 0 is read at offset 0, constant 1 at offset 4.
StageConstants::StageConstants(VkFormat format, std::uint32_t stage)
    : data{IsSrgbFormat(format) ? VK_TRUE : VK_FALSE, stage}, entries{{0, 0, sizeof(VkBool32)},
                                                                      {1, 4, sizeof(std::uint32_t)}} {
    info.mapEntryCount = 2;
    info.pMapEntries = entries;
    info.dataSize = sizeof(data);
    info.pData = &data;
}

bool CreateSetLayout(DeviceContext& context, std::span<const VkDescriptorSetLayoutBinding> bindings,
                     const char* label, VkDescriptorSetLayout& layout) {
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    return CheckResult(
        context.deviceTable.vkCreateDescriptorSetLayout(context.device, &info, nullptr, &layout), label);
}

// No flags are set, so sets cannot be freed one by one; they go when the pool is reset or
// destroyed.
bool CreateDescriptorPool(DeviceContext& context, std::span<const VkDescriptorPoolSize> sizes,
                          std::uint32_t maxSets, const char* label, VkDescriptorPool& pool) {
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = maxSets;
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    return CheckResult(context.deviceTable.vkCreateDescriptorPool(context.device, &info, nullptr, &pool),
                       label);
}

bool CreatePipelineLayout(DeviceContext& context, std::span<const VkDescriptorSetLayout> setLayouts,
                          const VkPushConstantRange* push, const char* label, VkPipelineLayout& layout) {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<std::uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.data();
    info.pushConstantRangeCount = push ? 1 : 0;
    info.pPushConstantRanges = push;
    return CheckResult(context.deviceTable.vkCreatePipelineLayout(context.device, &info, nullptr, &layout),
                       label);
}

// The description is taken by value, so the temporary module handles never reach the caller's
// copy. When a module fails, the caller's pipeline handle is left as it was; when pipeline
// creation fails, it becomes null.
bool CreatePipelineFromShaders(DeviceContext& context, ColorPipelineDesc desc, const ShaderPair& shaders,
                               const char* label, VkPipeline& pipeline) {
    // Null marks a module as not made, which the cleanup loop relies on: if the vertex module
    // fails, the chain stops and the fragment handle is still null.
    desc.vertexShader = VK_NULL_HANDLE;
    desc.fragmentShader = VK_NULL_HANDLE;
    const bool created =
        CreateShaderModule(context, shaders.vertex, shaders.vertexLabel, desc.vertexShader) &&
        CreateShaderModule(context, shaders.fragment, shaders.fragmentLabel, desc.fragmentShader) &&
        CreateColorPipeline(context, desc, label, pipeline);
    // Vulkan lets modules go as soon as pipeline creation has returned, so success and failure
    // share this cleanup.
    for (VkShaderModule module : {desc.vertexShader, desc.fragmentShader})
        if (module)
            context.deviceTable.vkDestroyShaderModule(context.device, module, nullptr);
    return created;
}

// Handles come by value, so the caller's copies keep their old values and must be reset before
// another call. The GPU must have finished using the objects.
void DestroyPassObjects(DeviceContext& context, std::span<const VkPipeline> pipelines,
                        VkPipelineLayout layout, VkDescriptorPool pool, VkDescriptorSetLayout setLayout,
                        VkSampler sampler) {
    const DeviceTable& table = context.deviceTable;
    for (VkPipeline pipeline : pipelines)
        if (pipeline)
            table.vkDestroyPipeline(context.device, pipeline, nullptr);
    if (layout)
        table.vkDestroyPipelineLayout(context.device, layout, nullptr);
    if (pool)
        table.vkDestroyDescriptorPool(context.device, pool, nullptr);
    if (setLayout)
        table.vkDestroyDescriptorSetLayout(context.device, setLayout, nullptr);
    if (sampler)
        table.vkDestroySampler(context.device, sampler, nullptr);
}

} // namespace Engine::Render::Vulkan
