// The transparent pass: the transparent list's records drawn with one of 17 blend modes and one of
// three colour-write classes (RGB, RGBA, alpha only), or depth only, over the frame's colour target and
// scene depth. Its pipelines are rebuilt with the other colour-format-dependent pipelines.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/DeviceContext.h"

#include <array>
#include <cstdint>

namespace Engine::Render::Vulkan::TransparentPass {

inline constexpr std::uint32_t BlendModes = 17;
inline constexpr std::uint32_t WriteClasses = 3;

// Source and destination factor codes (BlendFactorFromCode) of each blend mode, for colour and alpha.
struct BlendRow {
    std::uint8_t source;
    std::uint8_t destination;
};
inline constexpr std::array<BlendRow, BlendModes> BlendTable = {{
    {1, 0}, {2, 3}, {3, 2}, {1, 1}, {2, 1}, {4, 1}, {1, 2}, {1, 4}, {0, 2},
    {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {8, 6}, {2, 0}, {2, 2},
}};

// By per-pixel flag, write class and blend mode; the depth-only pipelines by per-pixel flag.
struct State {
    VkPipeline pipelines[2][WriteClasses][BlendModes] = {};
    VkPipeline depthOnly[2] = {};
};

State& Current();

bool CreatePipelines(DeviceContext& context, VkFormat format);
void Destroy(DeviceContext& context);
// Records the transparent list's items in [first, min(last, its length)).
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame, std::uint32_t first, std::uint32_t last);

} // namespace Engine::Render::Vulkan::TransparentPass
