// The scene's first passes: the opaque pass clears the colour target and the slot's scene depth and
// draws the opaque list; the lightmap pass multiplies the first record of every lightmap item over it.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/DeviceContext.h"

#include <cstdint>

namespace Engine::Render::Vulkan {

namespace OpaquePass {
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame);
}

namespace LightmapPass {
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame);
}

} // namespace Engine::Render::Vulkan
