// What the object shadow pass and the shadow mask pass share: their pipelines (a capture or a receiver
// with a 32-bit boolean specialization constant, dynamic viewport, scissor, cull mode and depth compare
// operation), the one-binding set layouts, the format choice from the feature tables, the barrier
// between a capture and the receivers that sample it, and the draw of a list of shadow draw records.
#pragma once

#include "render/vulkan/PassSteps.h"

#include "render/SceneGeometry.h"
#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace Engine::Render::Vulkan {

struct ShadowPipelineDesc {
    VkShaderModule vertexShader = VK_NULL_HANDLE;
    VkShaderModule fragmentShader = VK_NULL_HANDLE;
    const VkSpecializationInfo* specialization = nullptr; // both stages; null: none
    std::uint32_t vertexStride = 0; // one per-vertex binding
    std::span<const VkVertexInputAttributeDescription> attributes;
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED; // undefined: no depth attachment
    bool depthTest = false;
    bool depthWrite = false;
    VkPipelineColorBlendAttachmentState blend{};
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

// Triangle list, fill, counter-clockwise front faces, line width 1, one sample, depth compare
// less-or-equal; the label is the pipeline's name and failure text.
bool CreateShadowPipeline(DeviceContext& context, const ShadowPipelineDesc& desc, const char* label,
                          VkPipeline& pipeline);

// A receiver's blend: colour = destination x the factor (source factor zero, add), alpha factors zero,
// red, green and blue written.
VkPipelineColorBlendAttachmentState ShadowReceiverBlend(VkBlendFactor destinationColor);
// The layout of the sets with one push-constant range of 8 bytes ({draw index, first skin bone}) for
// the vertex and fragment stages.
bool CreateShadowPipelineLayout(DeviceContext& context, std::span<const VkDescriptorSetLayout> sets, const char* label,
                                VkPipelineLayout& layout);

// A set layout of one binding of one descriptor.
bool CreateOneBindingLayout(DeviceContext& context, VkDescriptorType type, VkShaderStageFlags stages,
                            const char* label, VkDescriptorSetLayout& layout);
// The skin palette's layout: one storage buffer for the vertex stage, as the scene's palette set has it.
bool CreateSkinPaletteLayout(DeviceContext& context, VkDescriptorSetLayout& layout);
// One combined image sampler write in shader-read layout.
void WriteSampledImage(DeviceContext& context, VkDescriptorSet set, VkSampler sampler, VkImageView view);

// The first format whose optimal-tiling features hold every needed bit; undefined when none does.
VkFormat FirstFormatWith(std::initializer_list<VkFormat> formats, VkFormatFeatureFlags needed);

// From the fragment tests and colour output with colour and depth writes, to the same stages with
// colour reads and writes and depth reads.
void ShadowBarrier(DeviceContext& context, VkCommandBuffer commands);
// Begins rendering into the colour view (loaded and stored) with the slot's scene depth (loaded and
// stored) over the extent, with the viewport and scissor over it.
void BeginShadowReceivers(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
                          VkExtent2D extent);
// Viewport (1, 1, s - 2, s - 2) and the scissor of that square: a one-pixel border keeps the clear value.
void SetBorderedViewport(DeviceContext& context, VkCommandBuffer commands, std::uint32_t size);

// One draw of a shadow pass: geometry number (none: the pass's own static geometry), index range, first
// skin bone, and the three flag bytes.
struct ShadowDrawRecord {
    std::uint32_t geometry = 0xFFFFFFFFu;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t firstSkinBone = 0xFFFFFFFFu;
    std::uint8_t depthTest = 0;
    std::uint8_t twoSided = 0;
    std::uint8_t cullFront = 0;
};
inline constexpr std::uint32_t ShadowStaticGeometry = 0xFFFFFFFFu;

// The geometry number of a part's signed geometry field (negative: the static geometry).
std::uint32_t ShadowGeometryNumber(std::int32_t geometry);
// Whether [first, first + count) lies inside the indices of the draw's geometry (the static count, or
// the scene geometry's; a geometry out of range has none) and holds whole triangles.
bool ShadowRangeValid(std::span<const std::shared_ptr<const SceneGeometry>> geometries, std::uint64_t staticIndices,
                      std::uint32_t geometry, std::uint32_t first, std::uint32_t count);

// The cull mode of a draw: none when two-sided, else front when asked, else back.
VkCullModeFlags ShadowCullMode(const ShadowDrawRecord& draw);

// Draws records [first, first + count) of the list: the kind's pipeline bound at the first draw and
// at every change between static and scene geometry, the scene geometry's buffers at every change of
// geometry number, the static buffers at the change of kind; before each draw `bindSets` (position) and
// the push constants {position, first skin bone}. The slot's bound-geometry cache is cleared before
// and after.
struct ShadowRangeDraw {
    VkPipeline pipelines[2] = {}; // static, scene geometry
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkBuffer staticVertices = VK_NULL_HANDLE;
    VkBuffer staticIndices = VK_NULL_HANDLE;
    bool receiver = false; // compare less-or-equal when the draw's depth test is set, else always
    bool casterCompareLessEqual = true;
};
template <typename BindSets>
void DrawShadowRange(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const ShadowRangeDraw& how,
                     std::span<const ShadowDrawRecord> draws, std::uint32_t first, std::uint32_t count,
                     BindSets&& bindSets);

// The pieces of DrawShadowRange that do not depend on the set binding.
void ClearBoundGeometry(std::uint32_t slot);
void BindShadowGeometry(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const ShadowRangeDraw& how,
                        const ShadowDrawRecord& draw, const ShadowDrawRecord* previous);
void DrawShadowRecord(DeviceContext& context, VkCommandBuffer commands, const ShadowRangeDraw& how,
                      const ShadowDrawRecord& draw, std::uint32_t position);

template <typename BindSets>
void DrawShadowRange(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const ShadowRangeDraw& how,
                     std::span<const ShadowDrawRecord> draws, std::uint32_t first, std::uint32_t count,
                     BindSets&& bindSets) {
    ClearBoundGeometry(slot);
    for (std::uint32_t i = 0; i < count && first + i < draws.size(); ++i) {
        const std::uint32_t position = first + i;
        BindShadowGeometry(context, commands, slot, how, draws[position], i == 0 ? nullptr : &draws[position - 1]);
        bindSets(position);
        DrawShadowRecord(context, commands, how, draws[position], position);
    }
    ClearBoundGeometry(slot);
}

} // namespace Engine::Render::Vulkan
