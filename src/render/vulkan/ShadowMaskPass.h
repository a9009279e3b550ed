// The first game's shadow masks: each projected shadow has a small square mask, kept across frames
// under its 64-bit key, into which its casters are drawn flat in their shadow colour as the projector
// sees them; receivers drawn into the frame's target against the scene depth look themselves up in the
// mask and multiply the target by one minus twice its colour, faded towards the ends of the projector's
// depth range. A mask whose key a frame no longer lists (or whose size the frame no longer uses) is
// retired and destroyed once the GPU has passed its last frame.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/ShadowPassPipelines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace Engine::Render::Vulkan::ShadowMaskPass {

struct ObjectData {
    float objectToClip[16] = {};
    float objectToShadow[16] = {};
    float color[4] = {}; // the shadow colour, 1
};
static_assert(sizeof(ObjectData) == 144);
static_assert(offsetof(ObjectData, objectToShadow) == 64);
static_assert(offsetof(ObjectData, color) == 128);

struct MaskTarget {
    ColorTarget color;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint64_t lastUse = 0; // the serial of the last frame that used it
};

struct CaptureGroup {
    std::uint64_t key = 0;
    std::uint32_t firstDraw = 0;
    std::uint8_t clear = 0;
};

struct ReceiverGroup {
    std::uint64_t key = 0;
    std::uint32_t firstDraw = 0;
    std::uint32_t drawCount = 0;
};

struct PreparedLists {
    std::vector<ShadowDrawRecord> draws;
    std::vector<ObjectData> objects;
    std::vector<CaptureGroup> early;
    std::vector<CaptureGroup> late;
    std::vector<ReceiverGroup> receivers;
    std::vector<std::uint64_t> keys; // the part's keys, sorted
};

struct FrameRecord {
    Buffer vertices;
    Buffer indices;
    Buffer objects;
    VkDescriptorSet objectsSet = VK_NULL_HANDLE;
    PreparedLists lists;
};

struct State {
    std::unordered_map<std::uint64_t, MaskTarget> masks;
    std::vector<MaskTarget> retired;
    VkFormat maskFormat = VK_FORMAT_UNDEFINED;
    VkFormat sceneDepthFormat = VK_FORMAT_UNDEFINED;
    std::uint64_t maxStorageBufferRange = 0;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout maskLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout objectsLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinPaletteLayout = VK_NULL_HANDLE;
    VkDescriptorPool framePool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkShaderModule vertexShader = VK_NULL_HANDLE;
    VkShaderModule skinnedVertexShader = VK_NULL_HANDLE;
    VkShaderModule captureShader = VK_NULL_HANDLE;
    VkShaderModule receiverShader = VK_NULL_HANDLE;
    VkPipeline capture[2] = {};  // static, scene geometry
    VkPipeline receiver[2] = {}; // for the pass format
    std::vector<FrameRecord> records;
};

State& Current();

using Geometries = std::span<const std::shared_ptr<const SceneGeometry>>;

bool Create(std::uint32_t frameCount, VkFormat sceneDepthFormat);
// Kind 0 capture, 1 receiver; variant 0 static, 1 scene geometry.
bool CreatePipeline(std::uint32_t kind, VkFormat colorFormat, std::uint32_t variant, VkPipeline& pipeline);
bool CreateReceiverPipelines(VkFormat format);
void DestroyReceiverPipelines();
// The checks and lists of the preparation (every capture and receiver key must be listed); null or the
// fault.
const char* BuildLists(const Shadows::ObjectShadowPart& part, Geometries geometries,
                       std::uint64_t maxStorageBufferRange, PreparedLists& out);
// Retires and destroys masks, makes the listed ones, builds and uploads the frame's lists. False
// (logged) fails the frame.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent,
             const Shadows::ObjectShadowPart& part, Geometries geometries, std::uint64_t frameSerial,
             std::uint64_t completedSerial);
// The early captures and every receiver group, into the target that holds the opaque scene.
void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target, VkExtent2D extent);
// One capture into the mask (cleared first unless the group keeps what the mask holds); without a
// group the mask is only cleared.
void CaptureMask(VkCommandBuffer commands, std::uint32_t frameIndex, MaskTarget& mask, const CaptureGroup* group);
// The late captures of the frame's record, after the receivers.
void RecordLateCaptures(VkCommandBuffer commands, std::uint32_t frameIndex);
void Destroy();

} // namespace Engine::Render::Vulkan::ShadowMaskPass
