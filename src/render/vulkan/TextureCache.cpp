/*
 * Sets up and tears down what the cached textures share: a table of samplers, the one-binding
 * descriptor layout and the device's image size limit. The samplers are made up front from a
 * number that encodes filtering, mip use and addressing, so choosing one later is an array lookup.
 * Create must succeed before textures are acquired, and Destroy also releases the entries, uploads
 * and descriptor pools gathered since.
 */
#include "render/vulkan/TextureCache.h"

#include "render/vulkan/CheckResult.h"

namespace Engine::Render::Vulkan {

// The index is mip mode x 12 + nearest x 6 + addressing. Index 19 gives mip mode 1, nearest
// filtering because 19 / 6 = 3 is odd, and addressing 1: repeat in U, clamp in V. Changing this
// order means changing the code that computes the index too.
VkSamplerCreateInfo SamplerInfo(std::uint32_t index) {
    const std::uint32_t mipMode = index / 12;
    const bool nearest = (index / 6) % 2 == 1;
    const std::uint32_t addressing = index % 6;
    constexpr VkSamplerAddressMode clamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    constexpr VkSamplerAddressMode repeat = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    constexpr VkSamplerAddressMode border = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;

    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
    info.minFilter = info.magFilter;
    info.mipmapMode = mipMode == 0 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Mip mode 2 confines sampling to the top level; otherwise the limit is far above any real
    // level count, so the view's levels decide.
    info.maxLod = mipMode == 2 ? 0.0f : 1000.0f;
    info.minLod = 0.0f;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    info.unnormalizedCoordinates = VK_FALSE;
    info.addressModeW = clamp;
    switch (addressing) {
    case 0:
        info.addressModeU = clamp;
        info.addressModeV = clamp;
        break;
    case 1:
        info.addressModeU = repeat;
        info.addressModeV = clamp;
        break;
    case 2:
        info.addressModeU = clamp;
        info.addressModeV = repeat;
        break;
    case 3:
        info.addressModeU = repeat;
        info.addressModeV = repeat;
        break;
    default:
        info.addressModeU = border;
        info.addressModeV = border;
        info.borderColor =
            addressing == 4 ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        break;
    }
    return info;
}

// A failure returns at once and leaves the samplers made so far in the cache, where Destroy can
// release them.
bool TextureCache::Create(TextureCache& cache, DeviceContext& context) {
    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    cache.maxImageDimension2D = properties.limits.maxImageDimension2D;
    for (std::uint32_t index = 0; index < SamplerCount; ++index) {
        const VkSamplerCreateInfo info = SamplerInfo(index);
        if (!CheckResult(
                context.deviceTable.vkCreateSampler(context.device, &info, nullptr, &cache.samplers[index]),
                "create texture sampler"))
            return false;
    }
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    return CheckResult(context.deviceTable.vkCreateDescriptorSetLayout(context.device, &info, nullptr,
                                                                       &cache.descriptorLayout),
                       "create texture descriptor layout");
}

// The GPU must be done with all of it. Entries go before the pools because they free their sets
// into them, and the final reset drops the stale handles.
void TextureCache::Destroy(TextureCache& cache, DeviceContext& context) {
    DestroyUploads(cache, context);
    for (std::unique_ptr<TextureEntry>& entry : cache.entries)
        TextureEntry::Destroy(context, *entry);
    for (VkDescriptorPool pool : cache.pools)
        context.deviceTable.vkDestroyDescriptorPool(context.device, pool, nullptr);
    for (VkSampler sampler : cache.samplers)
        if (sampler)
            context.deviceTable.vkDestroySampler(context.device, sampler, nullptr);
    if (cache.descriptorLayout)
        context.deviceTable.vkDestroyDescriptorSetLayout(context.device, cache.descriptorLayout, nullptr);
    cache = {};
}

} // namespace Engine::Render::Vulkan
