// The halo pass: the glows of the scene frame's halo entries, drawn after the transparent items. A
// halo marked for the occlusion test is drawn without the depth test, its colour scaled by how much of
// it was visible: two occlusion queries per tested halo count, on an invisible draw, the samples it
// covers and those that pass the depth test, and the ratio, read back when the same frame slot comes
// round again, is kept per halo from frame to frame. Untested halos are drawn with the depth test.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Engine::Render::Vulkan::HaloPass {

inline constexpr std::uint32_t BlendPipelines = MaxBlendIndex + 1;
inline constexpr std::uint32_t MinimumQueries = 128;

// A light source's halo from frame to frame: the owner token and the modifier identity.
using HaloKey = std::pair<std::uint32_t, std::uint64_t>;

// One occlusion query's 64-bit result with its availability word.
struct QueryResult {
    std::uint64_t value = 0;
    std::uint64_t available = 0;
};
static_assert(sizeof(QueryResult) == 16);

struct FrameQueries {
    VkQueryPool pool = VK_NULL_HANDLE;
    std::uint32_t capacity = 0;
    std::uint8_t resultsPending = 0;
    std::uint8_t issued = 0;
    std::vector<HaloKey> keys; // tested this frame, in entry order: queries 2k and 2k + 1
    std::vector<QueryResult> results;
};

// Visibility in [0, 1] of the halos tested in the most recent frame.
using VisibilityMap = std::map<HaloKey, float>;

struct State {
    std::vector<FrameQueries> slots;
    VisibilityMap visibility;
    VkPipeline pipelines[BlendPipelines] = {}; // "HaloPass/0" to "HaloPass/16"
    VkPipeline occlusion = VK_NULL_HANDLE;     // "HaloPass/Occlusion"
    std::vector<HaloKey> sortedKeys;           // scratch of ReadQueries
};

State& Current();

// The slots sized to the count, a pool of at least 128 queries each, and the 18 pipelines for the
// colour format.
bool Create(VkFormat format, std::uint32_t slotCount);
// The capacity a pool needs for the count: the current one when it suffices, else 128 (or the current
// when larger) doubled until it does; false past a signed 32-bit count.
bool QueryCapacityFor(std::uint32_t current, std::uint64_t count, std::uint32_t& capacity);
// A larger pool when the count needs one; the old pool stays when the new one cannot be made.
bool EnsureQueryCapacity(DeviceContext& context, FrameQueries& queries, std::uint64_t count);
// The visibility each stored key's two results give (total and depth-tested samples), into the map;
// keys with an unavailable result keep what the map holds.
void StoreVisibility(const FrameQueries& queries, bool precise, VisibilityMap& visibility);
// The packed colour with its low three bytes scaled by the visibility (truncated), the top byte kept.
std::uint32_t ScaleColour(std::uint32_t colour, float visibility);
// After the slot's fence: the slot's earlier results into the map, this frame's tested keys stored
// and their queries reset. False (logged) for a halo entry naming no halo item or a failed read.
bool ReadQueries(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                 const std::vector<HaloRecord>& halos, std::size_t haloItemCount);
// The occlusion draws, then every halo, over the colour view and the slot's scene depth.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame);
// After a successful submission: what the slot issued is pending until the slot comes round again.
void MarkSubmitted(std::uint32_t slot);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::HaloPass
