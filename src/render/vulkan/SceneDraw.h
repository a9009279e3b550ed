// The scene draw list: the set-up at the start of every render pass that draws batches, and the draw of
// one material record of a batch (dynamic state, colour modulation, push constants, texture sets,
// geometry, the indexed draw), each state set only when it changes within the list.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/SceneRecords.h"

#include <cstdint>

namespace Engine::Render::Vulkan::Scene {

// What a draw does to the scene-wide colour modulation (mode and factors), kept for the next draw.
void ApplyColorModulation(const MaterialRecord& item, bool shadowsActive, std::uint32_t& mode, float (&factors)[3]);
// The push constants of a record's draw.
Draw BuildDrawConstants(const DrawItem& batch, std::uint32_t drawIndex, const MaterialRecord& item,
                        const float (&modulationFactors)[3]);

// Dynamic rendering into the colour view and the slot's scene depth over the extent, both cleared
// (colour to zero, depth to 1) or both loaded.
void BeginSceneRendering(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
                         VkExtent2D extent, bool clear);
// Binds the pipeline unless it is the one bound last.
void BindIfNew(DeviceContext& context, VkCommandBuffer commands, VkPipeline pipeline, VkPipeline& bound);
// Makes an earlier scene pass's colour and depth writes visible to a pass that loads them.
void BarrierBeforeLoad(DeviceContext& context, VkCommandBuffer commands, VkAccessFlags2 destinationAccess);

// Binds the forward vertex buffer and index buffer of a geometry source (billboards, the frame's
// triangles, a cached mesh) unless they are bound already; false when the source has no buffers.
bool BindGeometry(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, std::int32_t source);

void BeginDrawList(DeviceContext& context, VkCommandBuffer commands, VkExtent2D extent, std::uint32_t slot);
// The caller has bound the pipeline.
void DrawBatchItem(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, const DrawItem& batch,
                   std::uint32_t drawIndex, const MaterialRecord& item, std::uint32_t itemIndex,
                   VkCompareOp compareOp);

} // namespace Engine::Render::Vulkan::Scene
