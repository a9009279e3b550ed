// The scene's GPU objects: the scene lighting layout and sets (DrawData, vertex projection, skin palette
// and light sets), the scene pipeline layout, the forward shader modules, the opaque and lightmap
// pipelines, and per frame slot the buffers the frame's records are uploaded into and the scene depth.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Engine::Render::Vulkan::Scene {

struct GpuGeometry;

struct FrameResources {
    Buffer vertexBuffer;
    Buffer indexBuffer;
    Buffer perPixelVertexBuffer;
    Buffer perPixelSkinBuffer;
    Buffer perPixelIndexBuffer;
    Buffer drawDataBuffer;
    Buffer lightSetBuffer;
    Buffer projectionBuffer;
    Buffer skinPaletteBuffer;
    VkDescriptorSet lightingSet = VK_NULL_HANDLE;
    VkDescriptorSet skinPaletteSet = VK_NULL_HANDLE; // the palette alone, for the shadow casters
    // Per material record: the main texture's set and the second set (the normal map of techniques 8
    // and 9, else the main one again); and the six sampling variants of the secondary texture of
    // techniques 2 to 5 (null otherwise), chosen by the colour modulation mode.
    std::vector<std::pair<VkDescriptorSet, VkDescriptorSet>> textureSets;
    std::vector<std::array<VkDescriptorSet, 6>> secondarySets;
    // The draw list's cache, valid from BeginDrawList to the end of its render pass.
    const void* boundGeometry = nullptr;
    bool stateValid = false;
    std::uint32_t cullMode = 0;
    std::uint32_t depthWriteEnable = 0;
    std::uint32_t depthCompareOp = 0;
    float depthBias = 0.0f;
    VkDescriptorSet boundSet0 = VK_NULL_HANDLE;
    VkDescriptorSet boundSet1 = VK_NULL_HANDLE;
    // The scene depth.
    VkImage depthImage = VK_NULL_HANDLE;
    MemoryRange depthMemory;
    VkImageView depthView = VK_NULL_HANDLE;
    VkExtent2D depthExtent{};
};

inline constexpr std::uint32_t SceneFrameSlots = 2;

struct GpuState {
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkDescriptorSetLayout lightingLayout = VK_NULL_HANDLE;
    VkDescriptorPool lightingPool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkShaderModule forwardVertex = VK_NULL_HANDLE;
    VkShaderModule forwardFragment = VK_NULL_HANDLE;
    VkShaderModule tangentVertex = VK_NULL_HANDLE;
    VkShaderModule tangentFragment = VK_NULL_HANDLE;
    Buffer specularResponses; // 8 rows of 256 u32 (binding 1)
    std::array<FrameResources, SceneFrameSlots> frames;
    // "OpaquePass/RGB", "OpaquePass/RGBA", "OpaquePass/PerPixel/RGB", "OpaquePass/PerPixel/RGBA"
    VkPipeline opaque[4] = {};
    VkPipeline lightmap = VK_NULL_HANDLE;
    // Colour modulation: scene-wide, kept across draws and frames.
    bool shadowsActive = false; // the frame's receivers have stored projections
    std::uint32_t modulationMode = 0;
    float modulationFactors[3] = {};
};

GpuState& Gpu();

// After the scene texture cache: depth format, layouts, pool, sets, the slots' starting buffers, the
// pipeline layout and shader modules. Failures are logged with their labels; Destroy undoes what exists.
bool CreateGpu(DeviceContext& context);
// One scene pipeline (forward shaders and vertex format, or the tangent lighting ones with the per-pixel
// vertex and skin streams; scene depth, dynamic depth and cull state) with the attachment's blend and
// write mask; the label is its name and failure text.
bool CreateScenePipeline(DeviceContext& context, VkFormat format, const VkPipelineColorBlendAttachmentState& blend,
                         const char* label, VkPipeline& pipeline, bool perPixel);
// The opaque and lightmap pipelines for a UNORM colour format (the old ones destroyed first).
bool CreateScenePipelines(DeviceContext& context, VkFormat format);
void DestroyScenePipelines(DeviceContext& context);
void DestroyGpu(DeviceContext& context);

// The frame's GPU data in slot: texture sets of every material record (a record without pixels takes
// the built-in white texel), the records, projection and palette rows, the frame's vertices and indices,
// and the scene depth sized to the frame. False on a refused texture or a failed call.
bool UploadFrame(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const SceneFrame& frame,
                 std::uint64_t serial);
bool ResizeDepth(DeviceContext& context, FrameResources& frame, VkExtent2D extent);

} // namespace Engine::Render::Vulkan::Scene
