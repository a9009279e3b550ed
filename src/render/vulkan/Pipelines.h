// What the passes share to make their graphics pipelines: shader modules from embedded SPIR-V, and one
// pipeline for dynamic rendering into a single colour attachment, made through the pipeline cache.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <span>

namespace Engine::Render::Vulkan {

// The sRGB swapchain formats (43, 50, 57): a shader writing one decodes its output to linear first.
bool IsSrgbFormat(VkFormat format);

bool CreateShaderModule(DeviceContext& context, std::span<const std::uint32_t> words, const char* label,
                        VkShaderModule& module);

struct ColorPipelineDesc {
    VkShaderModule vertexShader = VK_NULL_HANDLE;
    VkShaderModule fragmentShader = VK_NULL_HANDLE;
    VkBool32 srgbTarget = VK_FALSE;                                    // fragment specialization constant 0
    const VkPipelineVertexInputStateCreateInfo* vertexInput = nullptr; // none: no vertex input
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    bool alphaBlend = false; // source alpha, one minus source alpha, add, for colour and alpha
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // Scene pipelines: the attachment's blend and write mask instead of alphaBlend's, a depth
    // attachment (depth test and write on, less-or-equal) and dynamic cull mode, depth write, depth
    // compare op and depth bias (bias enabled) after the viewport and scissor.
    const VkPipelineColorBlendAttachmentState* blendAttachment = nullptr;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    // With a depth format: the depth test (less-or-equal) without depth write and without the scene's
    // dynamic state (overlays drawn against the scene depth).
    bool depthTestOnly = false;
    // The creation function (null: the device table's vkCreateGraphicsPipelines).
    PFN_vkCreateGraphicsPipelines create = nullptr;
    // Specialization of both stages instead of srgbTarget alone for the fragment stage.
    const VkSpecializationInfo* specialization = nullptr;
};

// Fill, no culling, counter-clockwise front faces, one sample, dynamic viewport and scissor; without a
// depth format no depth and all four components written. The label is the pipeline's name and its failure text; success marks
// the pipeline cache as changed.
bool CreateColorPipeline(DeviceContext& context, const ColorPipelineDesc& desc, const char* label,
                         VkPipeline& pipeline);

// A sampler clamped to the edge on all three axes, with one filter for both directions and the nearest
// mip level; the label is the failure text.
bool CreateClampSampler(DeviceContext& context, VkFilter filter, const char* label, VkSampler& sampler);

// The system's blend codes: 0 zero, 1 one, 2 source alpha, 3 one minus source alpha, 4 destination
// alpha, 5 one minus destination alpha, 6 source colour, 7 one minus source colour, 8 destination
// colour; any other code is zero.
VkBlendFactor BlendFactorFromCode(std::uint32_t code);

// One vkUpdateDescriptorSets write of a storage buffer at offset 0 with the given range.
void WriteStorageBufferDescriptor(DeviceContext& context, VkDescriptorSet set, std::uint32_t binding, VkBuffer buffer,
                                  std::uint64_t range);

// One set of the layout from the pool; the label is the failure text.
bool AllocateDescriptorSet(DeviceContext& context, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                           const char* label, VkDescriptorSet& set);

// A global barrier from colour-attachment writes to colour-attachment reads and writes (a pass that
// loads what an earlier pass drew).
void ColorAttachmentBarrier(DeviceContext& context, VkCommandBuffer commands);
// Begins dynamic rendering on one colour view (colour-attachment layout, stored) over the extent, loaded
// or cleared to the colour.
void BeginColorRendering(DeviceContext& context, VkCommandBuffer commands, VkImageView view,
                         VkExtent2D extent, VkAttachmentLoadOp load, VkClearColorValue clear = {});

// Viewport (0, 0, width, height, depth 0 to 1) and the scissor over the extent.
void SetViewportAndScissor(DeviceContext& context, VkCommandBuffer commands, VkExtent2D extent);

} // namespace Engine::Render::Vulkan
