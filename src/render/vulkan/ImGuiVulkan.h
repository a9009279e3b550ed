// The debug UI on the Vulkan backend: the engine's own Dear ImGui renderer (one dynamic-rendering
// pipeline on the shared pipeline cache, its font-atlas image, per-slot vertex and index buffers) bound
// to the ImGui context while Vulkan is up. The context and its platform backend outlive it: it is shut
// down before every pass-pipeline rebuild and at Vulkan shutdown, and initialised again after the rebuild.
// Main thread only.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <span>

namespace Engine::Render::Vulkan {

// What the renderer is initialised with (the backend's device, the colour format it draws into, the
// frame count, the shared pipeline cache, the failure check and the program's shaders).
struct ImGuiVulkanInitInfo {
    std::uint32_t apiVersion = 0;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE; // none: the renderer makes its own
    std::uint32_t descriptorPoolSize = 0;
    std::uint32_t minImageCount = 0;
    std::uint32_t imageCount = 0;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkPipelineRenderingCreateInfo rendering{}; // one colour attachment of colorFormat
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    void (*checkResult)(VkResult) = nullptr;
    std::span<const std::uint32_t> vertexShader;
    std::span<const std::uint32_t> fragmentShader;
};

// The renderer has been initialised (set when initialisation runs with a pipeline cache, cleared by the
// shutdown).
bool ImGuiVulkanReady();
// False without a current ImGui context, with a renderer already bound to it, with fewer than 2 frames,
// when the renderer's functions cannot be loaded or without a pipeline cache. Otherwise marks the
// pipeline cache changed and creates the renderer's objects; a failed creation throws (CheckImGuiResult).
bool InitImGuiVulkan(VkFormat colorFormat, std::uint32_t frameCount);
// Destroys the renderer's objects and unbinds it from the context, leaving the platform backend's data
// as it was; nothing when not initialised.
void ShutdownImGuiVulkan();
// The renderer's check: a result other than VK_SUCCESS logs "Vulkan: ImGui Vulkan backend failed (%d)"
// and throws std::runtime_error("ImGui Vulkan operation failed").
void CheckImGuiResult(VkResult result);
// The renderer's function lookup (user data: the DeviceContext): the device's own
// vkCreateGraphicsPipelines, every other name through vkGetInstanceProcAddr of the instance.
PFN_vkVoidFunction LoadImGuiVulkanFunction(const char* name, void* userData);
// The record the last initialisation filled.
const ImGuiVulkanInitInfo& ImGuiVulkanInitRecord();

// The frame's drawing of the current draw data into the target (colour-attachment layout): nothing when
// the renderer is down or the draw data is not valid or empty; otherwise the font upload on first use, the
// vertices and indices into the slot's buffers, a colour barrier, then one dynamic rendering (load, store)
// with a scissor per command. Failures throw as CheckImGuiResult.
void RecordImGuiVulkan(VkCommandBuffer commands, std::uint32_t slot, VkImageView target, VkExtent2D extent);

} // namespace Engine::Render::Vulkan
