// The third game's object shadows: per projector, the casters drawn from the projector into a small
// square capture that keeps their depth, then the receivers drawn into the frame's final colour target
// against the scene depth, multiplying it by 1 in front of every caster and by the distance fade behind
// one. Everything comes from the scene frame's shadow-map part; the pass is prepared after the scene
// preparation and recorded after the frame's other passes.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/ShadowPassPipelines.h"
#include "render/vulkan/TextureCache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Engine::Render::Vulkan::ObjectShadowPass {

// One draw's data in the objects buffer (std430), found by the draw's push-constant index.
struct ObjectData {
    float objectToClip[16] = {};
    float objectToShadow[16] = {};
    float parameters[4] = {}; // alpha reference, comparison (0, 1, 2), fade start, fade scale
    float camera[4] = {};     // w: the side test
    float projector[4] = {};
};
static_assert(sizeof(ObjectData) == 176);
static_assert(offsetof(ObjectData, objectToShadow) == 64);
static_assert(offsetof(ObjectData, parameters) == 128);
static_assert(offsetof(ObjectData, camera) == 144);
static_assert(offsetof(ObjectData, projector) == 160);

inline constexpr std::uint32_t CaptureSizes[2] = {512, 1024};

struct CaptureTarget {
    ColorTarget color;
    VkImage depthImage = VK_NULL_HANDLE;
    MemoryRange depthMemory;
    VkImageView depthView = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE; // the colour target's sampled view with the capture sampler
    bool depthLaidOut = false;
};

struct Group {
    std::uint32_t firstCapture = 0;
    std::uint32_t captureCount = 0;
    std::uint32_t firstReceiver = 0;
    std::uint32_t receiverCount = 0;
};

// What the preparation makes of a shadow-map part before anything reaches the device.
struct PreparedLists {
    std::vector<ShadowDrawRecord> draws;
    std::vector<std::uint32_t> textures; // the texture number of each draw
    std::vector<ObjectData> objects;
    std::vector<Group> groups;
    std::uint32_t target = 0; // 1 for the 1024 capture
};

struct FrameRecord {
    CaptureTarget targets[2];
    Buffer vertices;
    Buffer indices;
    Buffer objects;
    VkDescriptorSet objectsSet = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> textureSets;
    PreparedLists lists;
};

struct State {
    TextureCache textures;
    VkFormat captureFormat = VK_FORMAT_UNDEFINED;
    VkFormat captureDepthFormat = VK_FORMAT_UNDEFINED;
    VkFormat sceneDepthFormat = VK_FORMAT_UNDEFINED;
    std::uint64_t maxStorageBufferRange = 0;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout objectsLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinPaletteLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkShaderModule vertexShader = VK_NULL_HANDLE;
    VkShaderModule skinnedVertexShader = VK_NULL_HANDLE;
    VkShaderModule fragmentShader = VK_NULL_HANDLE;
    VkPipeline capture[2] = {};  // static, scene geometry
    VkPipeline receiver[2] = {}; // for the pass format
    std::vector<FrameRecord> records;
};

State& Current();

using Geometries = std::span<const std::shared_ptr<const SceneGeometry>>;

bool Create(std::uint32_t frameCount, VkFormat sceneDepthFormat);
// Kind 0 capture, 1 receiver; variant 0 static, 1 scene geometry.
bool CreatePipeline(std::uint32_t kind, VkFormat colorFormat, std::uint32_t variant, VkPipeline& pipeline);
// The receiver pipelines for a pass format, the old ones destroyed first.
bool CreateReceiverPipelines(VkFormat format);
void DestroyReceiverPipelines();
// The checks and lists of the preparation; null or the fault.
const char* BuildLists(const Shadows::ShadowMapPart& part, Geometries geometries, std::uint64_t maxStorageBufferRange,
                       PreparedLists& out);
// False (logged) fails the frame.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent, const Shadows::ShadowMapPart& part,
             Geometries geometries, std::uint64_t frameSerial, std::uint64_t completedSerial);
void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target, VkExtent2D extent);
void Destroy();

} // namespace Engine::Render::Vulkan::ObjectShadowPass
