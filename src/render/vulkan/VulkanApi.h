// The Vulkan declarations the backend compiles against: the system's 1.3 headers without prototypes
// (nothing links the loader; every entry point comes from the loader table), plus the depth-bias
// control extension, which those headers predate, declared here with the registry's values.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#ifndef VK_EXT_depth_bias_control
// Uses the extension's own macro as the guard. Because the test comes after the include, headers
// that already declare the extension win and this block drops out.
#define VK_EXT_depth_bias_control 1
#define VK_EXT_DEPTH_BIAS_CONTROL_SPEC_VERSION 1
#define VK_EXT_DEPTH_BIAS_CONTROL_EXTENSION_NAME "VK_EXT_depth_bias_control"

// Extension enum values are 1000000000 + (extension number - 1) * 1000 + offset. For extension 284
// that gives 1000283000, and the next two constants are offsets 1 and 2.
inline constexpr VkStructureType VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT =
    static_cast<VkStructureType>(1000283000);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_DEPTH_BIAS_INFO_EXT =
    static_cast<VkStructureType>(1000283001);
inline constexpr VkStructureType VK_STRUCTURE_TYPE_DEPTH_BIAS_REPRESENTATION_INFO_EXT =
    static_cast<VkStructureType>(1000283002);

typedef enum VkDepthBiasRepresentationEXT {
    VK_DEPTH_BIAS_REPRESENTATION_LEAST_REPRESENTABLE_VALUE_FORMAT_EXT = 0,
    VK_DEPTH_BIAS_REPRESENTATION_LEAST_REPRESENTABLE_VALUE_FORCE_UNORM_EXT = 1,
    VK_DEPTH_BIAS_REPRESENTATION_FLOAT_EXT = 2,
    // Makes the enum 32 bits wide, as the structs below rely on.
    VK_DEPTH_BIAS_REPRESENTATION_MAX_ENUM_EXT = 0x7FFFFFFF
} VkDepthBiasRepresentationEXT;

// The driver reads this memory directly, so field order and types must stay as they are. The same
// holds for the structs below.
typedef struct VkDepthBiasInfoEXT {
    VkStructureType sType;
    const void* pNext;
    float depthBiasConstantFactor;
    float depthBiasClamp;
    float depthBiasSlopeFactor;
} VkDepthBiasInfoEXT;

// Chained through pNext of VkDepthBiasInfoEXT to choose how the constant factor is read.
typedef struct VkDepthBiasRepresentationInfoEXT {
    VkStructureType sType;
    const void* pNext;
    VkDepthBiasRepresentationEXT depthBiasRepresentation;
    VkBool32 depthBiasExact;
} VkDepthBiasRepresentationInfoEXT;

// pNext is not const here, since a feature query writes through the chain.
typedef struct VkPhysicalDeviceDepthBiasControlFeaturesEXT {
    VkStructureType sType;
    void* pNext;
    VkBool32 depthBiasControl;
    VkBool32 leastRepresentableValueForceUnormRepresentation;
    VkBool32 floatRepresentation;
    VkBool32 depthBiasExact;
} VkPhysicalDeviceDepthBiasControlFeaturesEXT;

typedef void(VKAPI_PTR* PFN_vkCmdSetDepthBias2EXT)(VkCommandBuffer commandBuffer,
                                                   const VkDepthBiasInfoEXT* pDepthBiasInfo);
#endif
