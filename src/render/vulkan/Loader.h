// The backend's own Vulkan loader: every entry point is looked up through the instance-procedure
// address that SDL hands over (the Vulkan library itself is never linked). Global and instance-level
// functions live in one process-wide table; device-level functions only in the device table of the one
// device (DeviceContext::deviceTable), never as global entry points.
#pragma once

#include "render/vulkan/VulkanApi.h"

// Functions callable before an instance exists.
#define KARNWICK_VULKAN_GLOBAL_FUNCTIONS(X)                                                                  \
    X(vkCreateInstance)                                                                                      \
    X(vkEnumerateInstanceExtensionProperties)                                                                \
    X(vkEnumerateInstanceVersion)

// Functions of the instance and its adapters, loaded once the instance exists.
#define KARNWICK_VULKAN_INSTANCE_FUNCTIONS(X)                                                                \
    X(vkDestroyInstance)                                                                                     \
    X(vkEnumeratePhysicalDevices)                                                                            \
    X(vkGetPhysicalDeviceProperties)                                                                         \
    X(vkGetPhysicalDeviceFeatures)                                                                           \
    X(vkGetPhysicalDeviceFeatures2)                                                                          \
    X(vkGetPhysicalDeviceFormatProperties)                                                                   \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                   \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                              \
    X(vkEnumerateDeviceExtensionProperties)                                                                  \
    X(vkCreateDevice)                                                                                        \
    X(vkGetDeviceProcAddr)                                                                                   \
    X(vkDestroySurfaceKHR)                                                                                   \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                             \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                  \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// Functions of the device, loaded into its device table.
#define KARNWICK_VULKAN_DEVICE_FUNCTIONS(X)                                                                  \
    X(vkDestroyDevice)                                                                                       \
    X(vkDeviceWaitIdle)                                                                                      \
    X(vkGetDeviceQueue)                                                                                      \
    X(vkQueueSubmit2)                                                                                        \
    X(vkQueueWaitIdle)                                                                                       \
    X(vkAllocateMemory)                                                                                      \
    X(vkFreeMemory)                                                                                          \
    X(vkMapMemory)                                                                                           \
    X(vkUnmapMemory)                                                                                         \
    X(vkFlushMappedMemoryRanges)                                                                             \
    X(vkInvalidateMappedMemoryRanges)                                                                        \
    X(vkCreateBuffer)                                                                                        \
    X(vkDestroyBuffer)                                                                                       \
    X(vkGetBufferMemoryRequirements2)                                                                        \
    X(vkBindBufferMemory)                                                                                    \
    X(vkCreateImage)                                                                                         \
    X(vkDestroyImage)                                                                                        \
    X(vkGetImageMemoryRequirements2)                                                                         \
    X(vkBindImageMemory)                                                                                     \
    X(vkCreateImageView)                                                                                     \
    X(vkDestroyImageView)                                                                                    \
    X(vkCreateSampler)                                                                                       \
    X(vkDestroySampler)                                                                                      \
    X(vkCreateDescriptorSetLayout)                                                                           \
    X(vkDestroyDescriptorSetLayout)                                                                          \
    X(vkCreateDescriptorPool)                                                                                \
    X(vkDestroyDescriptorPool)                                                                               \
    X(vkAllocateDescriptorSets)                                                                              \
    X(vkFreeDescriptorSets)                                                                                  \
    X(vkUpdateDescriptorSets)                                                                                \
    X(vkCreatePipelineCache)                                                                                 \
    X(vkDestroyPipelineCache)                                                                                \
    X(vkGetPipelineCacheData)                                                                                \
    X(vkCreateCommandPool)                                                                                   \
    X(vkDestroyCommandPool)                                                                                  \
    X(vkResetCommandPool)                                                                                    \
    X(vkAllocateCommandBuffers)                                                                              \
    X(vkBeginCommandBuffer)                                                                                  \
    X(vkEndCommandBuffer)                                                                                    \
    X(vkCmdPipelineBarrier2)                                                                                 \
    X(vkCmdBeginRendering)                                                                                   \
    X(vkCmdEndRendering)                                                                                     \
    X(vkCmdCopyImageToBuffer)                                                                                \
    X(vkCmdCopyBufferToImage)                                                                                \
    X(vkCmdCopyBuffer)                                                                                       \
    X(vkCmdBlitImage)                                                                                        \
    X(vkCmdCopyImage)                                                                                        \
    X(vkCreateShaderModule)                                                                                  \
    X(vkDestroyShaderModule)                                                                                 \
    X(vkCreatePipelineLayout)                                                                                \
    X(vkDestroyPipelineLayout)                                                                               \
    X(vkCreateGraphicsPipelines)                                                                             \
    X(vkCreateComputePipelines)                                                                              \
    X(vkDestroyPipeline)                                                                                     \
    X(vkCmdBindPipeline)                                                                                     \
    X(vkCmdBindDescriptorSets)                                                                               \
    X(vkCmdBindVertexBuffers)                                                                                \
    X(vkCmdPushConstants)                                                                                    \
    X(vkCmdSetViewport)                                                                                      \
    X(vkCmdSetScissor)                                                                                       \
    X(vkCmdDraw)                                                                                             \
    X(vkCmdClearDepthStencilImage)                                                                           \
    X(vkCmdDispatch)                                                                                         \
    X(vkCmdDrawIndexed)                                                                                      \
    X(vkCmdBindIndexBuffer)                                                                                  \
    X(vkCmdSetCullMode)                                                                                      \
    X(vkCmdSetDepthWriteEnable)                                                                              \
    X(vkCmdSetDepthCompareOp)                                                                                \
    X(vkCmdSetDepthBias)                                                                                     \
    X(vkCreateQueryPool)                                                                                     \
    X(vkDestroyQueryPool)                                                                                    \
    X(vkGetQueryPoolResults)                                                                                 \
    X(vkCmdResetQueryPool)                                                                                   \
    X(vkCmdBeginQuery)                                                                                       \
    X(vkCmdEndQuery)                                                                                         \
    X(vkCreateFence)                                                                                         \
    X(vkDestroyFence)                                                                                        \
    X(vkResetFences)                                                                                         \
    X(vkWaitForFences)                                                                                       \
    X(vkGetFenceStatus)                                                                                      \
    X(vkCreateSemaphore)                                                                                     \
    X(vkDestroySemaphore)                                                                                    \
    X(vkCreateSwapchainKHR)                                                                                  \
    X(vkDestroySwapchainKHR)                                                                                 \
    X(vkGetSwapchainImagesKHR)                                                                               \
    X(vkAcquireNextImageKHR)                                                                                 \
    X(vkQueuePresentKHR)                                                                                     \
    X(vkCmdSetDepthBias2EXT)

namespace Engine::Render::Vulkan {

// Turns one listed name into one null-initialised member whose type and name both come from the
// same token: vkCreateFence becomes "PFN_vkCreateFence vkCreateFence = nullptr;". The loading
// macros in Loader.cpp walk the same lists, so adding a name to a list both declares the member
// and loads it, and the two cannot drift apart. The name has to match the Vulkan function exactly,
// because it also serves as the lookup string and as the suffix of the PFN_ type.
#define KARNWICK_VULKAN_DECLARE_ENTRY(name) PFN_##name name = nullptr;

// The process-wide entry points: the procedure lookup SDL supplied, then the global and instance-level
// functions (null until loaded).
struct GlobalEntryPoints {
    // Stands outside the lists because it is handed in and not looked up: InitializeLoader stores
    // it, and the other pointers are then found through it, directly or by way of
    // vkGetDeviceProcAddr. A null value here means the loader has not been started, which
    // LoadInstance takes as its signal to return without touching the table.
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    // Both lists expand into the same struct, so a name may stand in only one of them; a repeat
    // would declare the member twice and fail to compile. The two groups are filled at different
    // times: InitializeLoader sets the first, LoadInstance the second. Between those calls a
    // function such as vkEnumeratePhysicalDevices is still null and must not be called. The second
    // group also holds vkGetDeviceProcAddr, without which LoadDeviceTable leaves a device table
    // empty.
    KARNWICK_VULKAN_GLOBAL_FUNCTIONS(KARNWICK_VULKAN_DECLARE_ENTRY)
    KARNWICK_VULKAN_INSTANCE_FUNCTIONS(KARNWICK_VULKAN_DECLARE_ENTRY)
};

// Every device-level entry point of one device; an extension function the device lacks stays null.
struct DeviceTable {
    // Members start null and are filled by LoadDeviceTable, which resets the whole table before
    // looking anything up. The pointers are obtained for one particular device, so they may be
    // called only with that device or with its queues and command buffers. Functions from
    // extensions, such as vkCmdSetDepthBias2EXT, need a null test or a check that the extension
    // was enabled before they are called.
    KARNWICK_VULKAN_DEVICE_FUNCTIONS(KARNWICK_VULKAN_DECLARE_ENTRY)
};

#undef KARNWICK_VULKAN_DECLARE_ENTRY

// The one table of global and instance-level functions.
GlobalEntryPoints& Entry();

// Takes the instance-procedure address and looks up the global functions; false when it is null.
bool InitializeLoader(PFN_vkGetInstanceProcAddr getInstanceProcAddr);
// Looks up the instance-level functions of the instance.
void LoadInstance(VkInstance instance);
// Fills the table with the device's functions (through vkGetDeviceProcAddr of the instance table).
void LoadDeviceTable(DeviceTable& table, VkDevice device);
// Forgets every entry point.
void FinalizeLoader();

} // namespace Engine::Render::Vulkan
