// The second game's player shadow: up to two projected depth maps rendered from the scene frame's
// casters at the end of a frame, sampled by the next frame's shadow receivers (set 3 of the scene
// pipeline layout), so the shadow trails the scene by one frame and maps and projections always match.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::ShadowMaps {

struct Map {
    VkImage image = VK_NULL_HANDLE;
    MemoryRange memory;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    bool holdsClear = false; // its last rendering drew no caster: only the clear depth is in it
};

struct Receiver {
    Buffer uniform;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint32_t writtenSize = 0;
};

struct Stored {
    PlayerShadowProjection projections[MaxPlayerShadowProjections];
    std::uint32_t count = 0;
    std::uint32_t mapSize = 0;
    std::uint32_t generation = 0;
};

struct State {
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    Map maps[2][MaxPlayerShadowProjections]; // 512 and 1024
    VkSampler comparisonSampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout receiverLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout skinPaletteLayout = VK_NULL_HANDLE;
    VkDescriptorPool receiverPool = VK_NULL_HANDLE;
    std::vector<Receiver> receivers;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkShaderModule vertexShader = VK_NULL_HANDLE;
    VkShaderModule fragmentShader = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    Stored stored;
};

// The caster push constants.
struct Caster {
    float objectToClip[4][4] = {};
    float uvBasis[4] = {1, 0, 0, 1};
    float uvOffset[2] = {};
    float alphaReference = 0.0f;
    std::uint32_t alphaTest = 0;
    std::uint32_t firstSkinBone = 0xFFFFFFFFu;
};
static_assert(sizeof(Caster) == 100);

State& Current();

// Needs the scene texture cache's set layout (set 0 of the caster pipeline).
bool Create(DeviceContext& context, std::uint32_t frameCount, VkDescriptorSetLayout textureLayout);
// The slot's receiver constants from the stored projections; false for a bad map size or count.
bool PrepareReceivers(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame);
// Renders the frame's casters into the maps and stores its projections.
void Render(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame);
void ResetStored();
void TransitionMap(DeviceContext& context, VkCommandBuffer commands, Map& map, VkImageLayout layout);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::ShadowMaps
