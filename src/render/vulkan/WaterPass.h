// The water pass: the scene frame's water surfaces as refracting water. On a frame with water the scene
// before it is drawn into the slot's scene-copy target; the pass marks the water's own pixels in a
// coverage target, copies the scene into the next colour target and draws the surfaces over it, each
// pixel sampling the scene behind through a refracted offset where the mask says water.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Render::Vulkan::WaterPass {

inline constexpr std::uint64_t ObjectBytes = 192; // one surface's GPU record
enum Pipeline : std::uint32_t { PipelineCoverage = 0, PipelineSceneCopy = 1, PipelineRefraction = 2 };
inline constexpr std::uint32_t PipelineCount = 3;

struct FrameResources {
    ColorTarget sceneCopy; // the colour format
    ColorTarget coverage;  // R8_UNORM
    VkExtent2D extent{};
    Buffer vertices;
    Buffer indices;
    Buffer objects;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint64_t writtenSize = 0; // of the object range the set was last written with
};

struct State {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::uint64_t maxStorageBufferRange = 0;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    std::array<VkPipeline, PipelineCount> pipelines{};
    std::vector<FrameResources> slots;
};
State& Current();

// Slot count 1..0x7FFFFFFF. A failure leaves what was made for Destroy.
bool Create(VkFormat format, VkFormat depthFormat, std::uint64_t slotCount);
bool CreatePipeline(std::uint32_t pipeline);
// Both targets at the extent; nothing when they already are.
bool ResizeTargets(DeviceContext& context, FrameResources& slot, VkExtent2D extent);
// Why the frame's water cannot be drawn (empty when it can): no size, no vertices, more surfaces than
// the storage range holds, an index past the vertices, a surface range that is empty, not whole
// triangles or outside the index list.
std::string FindWaterFault(const SceneFrame& frame, std::uint64_t maxStorageBufferRange);
// Checks, sizes the targets, uploads the records, vertices and indices and moves both targets to
// colour-attachment layout; true at once without surfaces. False fails the frame (a refused list logs
// its line).
bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame);
// The slot's scene-copy target when the frame has water, else null.
const ColorTarget* SceneTarget(std::uint32_t slot, const SceneFrame& frame);
// Coverage, scene copy into the next view, refraction; nothing without surfaces.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView next,
            const SceneFrame& frame);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::WaterPass
