// Billboards: the scene frame's camera-facing quads, uploaded every frame and expanded by a compute
// shader into four forward scene vertices each, drawn with a shared index buffer of two triangles a
// quad (vertices 0, 1, 2 and 2, 3, 0).
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::Billboards {

using Quad = BillboardQuad;
static_assert(sizeof(Quad) == 80);

inline constexpr std::uint64_t MaxQuads = 0xAAAAAAAull;
inline constexpr std::uint64_t QuadVertexBytes = 4 * 64;

struct FrameBuffers {
    Buffer quads;
    Buffer vertices;
    Buffer indices;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint64_t indexCapacity = 0; // in quads
};

struct State {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<FrameBuffers> frames;
    std::vector<std::uint32_t> indexScratch; // the index pattern, kept for regrowth
};

State& Current();

bool Create(DeviceContext& context, std::uint32_t slotCount);
// Records the expansion of the quads into the slot's vertex buffer, followed by a barrier to vertex
// input; nothing for an empty list.
bool Expand(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const std::vector<Quad>& quads);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::Billboards
