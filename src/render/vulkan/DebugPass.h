// The debug pass: the frame's debug triangles and lines (world space, packed 0xAARRGGBB colours) drawn
// over the finished scene, depth-tested against the scene depth without writing it, alpha-blended.
#pragma once

#include "core/math/Matrix4.h"
#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render::Vulkan::DebugPass {

// One frame slot's geometry.
struct FrameGeometry {
    Buffer triangles; // 16-byte vertices, host-mapped, grown as needed
    Buffer lines;
    std::uint32_t triangleVertexCount = 0;
    std::uint32_t lineVertexCount = 0;
    Math::Matrix4 worldToClip = Math::Matrix4::Identity(); // pushed as the column-major `worldToClip`
};

struct State {
    std::vector<FrameGeometry> slots;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE; // the 64-byte vertex push range, no sets
    VkPipeline triangles = VK_NULL_HANDLE;            // "DebugPass triangles"
    VkPipeline lines = VK_NULL_HANDLE;                // "DebugPass lines"
};
State& Current();

// Lists of 64 GiB or more (2^32 vertices) do not fit the 32-bit counts.
inline constexpr std::uint64_t MaxListBytes = 64ull << 30;

// Null for lists the frame can draw; otherwise why not: triangles that are not whole, lines that are
// not whole, or a list of 64 GiB or more.
const char* GeometryFault(std::uint64_t triangleVertices, std::uint64_t lineVertices);

// For the UNORM colour format of the frame's targets, the scene depth format and the frame slots; false
// without slots or depth format. A failure leaves what was made for Destroy.
bool Create(VkFormat colorFormat, VkFormat depthFormat, std::uint32_t frameCount);
// The frame's filling of a slot: the counts cleared, the lists checked (a fault is logged and fails the
// frame), uploaded to the slot's buffers with the matrix, and the counts set.
bool Fill(DeviceContext& context, std::uint32_t slot, std::span<const DebugVertex> triangles,
          std::span<const DebugVertex> lines, const Math::Matrix4& worldToClip);
// Clears the slot's counts: nothing is drawn from it this frame.
void ClearSlot(std::uint32_t slot);
// Draws the slot's geometry into the colour view against the scene depth (in depth-attachment layout).
// Nothing for a slot outside the records, without a depth view or without geometry.
void Record(DeviceContext& context, VkCommandBuffer commands, VkImageView color, VkImageView depth,
            VkExtent2D extent, std::uint32_t slot);
// Every slot's buffers, both pipelines and the layout; the slot list freed.
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::DebugPass
