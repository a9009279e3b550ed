// What the composition passes share: one colour attachment rendered over an extent, the memory barrier
// between two drawings into the same attachment, and the (srgbTarget, stage) constants of their stage
// shaders.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <cstdint>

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

} // namespace Engine::Render::Vulkan
