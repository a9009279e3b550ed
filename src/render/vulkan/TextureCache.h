// The texture cache of a pass that samples textures. Its first part is the fixed sampler set: 36
// samplers, one for every mip mode, filter and addressing, and the texture descriptor set layout that
// every cache shares.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <array>
#include <cstdint>

namespace Engine::Render::Vulkan {

inline constexpr std::uint32_t SamplerCount = 36;

// Sampler i = 12 x mip mode + 6 x filter + addressing. Mip modes: 0 linear mipmaps, 1 nearest mipmaps,
// 2 base level only. Filters: 0 linear, 1 nearest. Addressing: 0 clamp, 1 U repeat, 2 V repeat,
// 3 repeat, 4 transparent black border, 5 opaque white border.
VkSamplerCreateInfo SamplerInfo(std::uint32_t index);

struct TextureCache {
    std::uint32_t maxImageDimension2D = 0; // the adapter's limit
    std::array<VkSampler, SamplerCount> samplers{};
    VkDescriptorSetLayout descriptorLayout = VK_NULL_HANDLE; // binding 0: one combined image sampler

    // Creates the samplers and the descriptor set layout; a failure leaves what was made for Destroy.
    static bool Create(TextureCache& cache, DeviceContext& context);
    static void Destroy(TextureCache& cache, DeviceContext& context);
};

} // namespace Engine::Render::Vulkan
