// The one device context of the backend: instance, adapter, device, queues, the optional features in
// use and the device table. Every pass gets it as its first argument.
#pragma once

#include "render/vulkan/Loader.h"

#include <cstdint>

namespace Engine::Render::Vulkan {

// The API version the loader and the adapter must offer (0x403000).
inline constexpr std::uint32_t RequiredApiVersion = VK_API_VERSION_1_3;

struct DeviceContext {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE; // null until SelectDevice succeeds
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE; // every command buffer is submitted here
    VkQueue presentQueue = VK_NULL_HANDLE;
    std::uint32_t graphicsFamily = 0; // graphics and compute
    std::uint32_t presentFamily = 0;  // equal to graphicsFamily when one family does both
    bool bcTextures = false;          // BC texture compression, enabled exactly when supported
    bool occlusionQueryPrecise = false;
    // The depth-bias-control features in use: depthBiasControl and floatRepresentation both true, or the
    // whole structure empty; leastRepresentableValueForceUnormRepresentation is never enabled.
    VkPhysicalDeviceDepthBiasControlFeaturesEXT depthBiasControl = EmptyDepthBiasControl();
    DeviceTable deviceTable;
    bool volkInitialized = false; // the loader table was initialised from SDL's procedure address
    bool loaderLoaded = false;    // SDL loaded the Vulkan library
    // The adapter's nonCoherentAtomSize, at least 1: flushes and invalidations of mapped memory align to it.
    std::uint64_t nonCoherentAtomSize = 0;

    static VkPhysicalDeviceDepthBiasControlFeaturesEXT EmptyDepthBiasControl() {
        VkPhysicalDeviceDepthBiasControlFeaturesEXT features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT;
        return features;
    }
};

// The backend's one context.
DeviceContext& Context();

} // namespace Engine::Render::Vulkan
