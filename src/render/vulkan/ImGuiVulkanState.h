// The Dear ImGui renderer's objects, shared by its set-up and its drawing.
#pragma once

#include "render/vulkan/Buffer.h"
#include "render/vulkan/ImGuiVulkan.h"

#include <vector>

namespace Engine::Render::Vulkan::ImGuiVulkanRenderer {

struct SlotBuffers {
    Buffer vertices; // ImDrawVert, host-mapped
    Buffer indices;  // ImDrawIdx, host-mapped
};

struct State {
    bool ready = false;
    ImGuiVulkanInitInfo init;
    PFN_vkCreateGraphicsPipelines createGraphicsPipelines = nullptr; // loaded through the renderer's lookup
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout imageLayout = VK_NULL_HANDLE;   // set 0: `image`
    VkDescriptorSetLayout samplerLayout = VK_NULL_HANDLE; // set 1: `imageSampler`
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorSet samplerSet = VK_NULL_HANDLE;
    VkImage fontImage = VK_NULL_HANDLE;
    MemoryRange fontMemory;
    VkImageView fontView = VK_NULL_HANDLE;
    VkDescriptorSet fontSet = VK_NULL_HANDLE;
    VkExtent2D fontExtent{};
    Buffer fontStaging; // until the copy has run
    bool fontUploadPending = false;
    std::uint64_t fontUploadSerial = 0; // the frame that copied it
    std::vector<SlotBuffers> slots;
};

State& Current();

} // namespace Engine::Render::Vulkan::ImGuiVulkanRenderer
