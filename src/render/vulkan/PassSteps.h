// What the composition passes share: one colour attachment rendered over an extent, the memory barrier
// between two drawings into the same attachment, and the (srgbTarget, stage) constants of their stage
// shaders.
#pragma once

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Pipelines.h"

#include <cstdint>
#include <span>

namespace Engine::Render::Vulkan {

// Begins rendering into the view (colour-attachment layout, store) over the extent with the load
// operation, then sets the viewport and scissor to the extent.
void BeginColorStep(DeviceContext& context, VkCommandBuffer commands, VkImageView view, VkExtent2D extent,
                    VkAttachmentLoadOp load);
// Colour-attachment writes made visible to the next colour-attachment reads and writes.
void ColorWriteBarrier(DeviceContext& context, VkCommandBuffer commands);

// Constant 0 `srgbTarget` (32-bit boolean at 0) and constant 1 `stage` (32-bit at 4).
struct StageConstants {
    StageConstants(VkFormat format, std::uint32_t stage);
    StageConstants(const StageConstants&) = delete;
    StageConstants& operator=(const StageConstants&) = delete;

    struct {
        VkBool32 srgbTarget;
        std::uint32_t stage;
    } data;
    VkSpecializationMapEntry entries[2];
    VkSpecializationInfo info{};
};

// The objects every composition pass makes; each label is the failure text.
bool CreateSetLayout(DeviceContext& context, std::span<const VkDescriptorSetLayoutBinding> bindings,
                     const char* label, VkDescriptorSetLayout& layout);
bool CreateDescriptorPool(DeviceContext& context, std::span<const VkDescriptorPoolSize> sizes,
                          std::uint32_t maxSets, const char* label, VkDescriptorPool& pool);
// Without a push-constant range when push is null.
bool CreatePipelineLayout(DeviceContext& context, std::span<const VkDescriptorSetLayout> setLayouts,
                          const VkPushConstantRange* push, const char* label, VkPipelineLayout& layout);

// A pipeline's two shaders: their SPIR-V and the failure texts of their modules.
struct ShaderPair {
    std::span<const std::uint32_t> vertex;
    std::span<const std::uint32_t> fragment;
    const char* vertexLabel = nullptr;
    const char* fragmentLabel = nullptr;
};
// Makes both modules, the pipeline from the description with them, and destroys the modules whatever
// the outcome.
bool CreatePipelineFromShaders(DeviceContext& context, ColorPipelineDesc desc, const ShaderPair& shaders,
                               const char* label, VkPipeline& pipeline);

// Destroys the pipelines, then the pipeline layout, pool, set layout and sampler: each only when it exists.
void DestroyPassObjects(DeviceContext& context, std::span<const VkPipeline> pipelines,
                        VkPipelineLayout layout, VkDescriptorPool pool, VkDescriptorSetLayout setLayout,
                        VkSampler sampler);

} // namespace Engine::Render::Vulkan
