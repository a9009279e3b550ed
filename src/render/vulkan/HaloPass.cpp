/*
 * Draws halos and measures how much of each tested one is visible, with results that come from an
 * earlier use of the same frame slot. For a slot the order is ReadQueries, Record, MarkSubmitted:
 * the first moves old results into the shared visibility map and lists the keys to test now, the
 * second issues the new queries and draws the sprites with colours scaled from the map, the third
 * marks the queries as worth reading next time. The k-th key of a slot owns queries 2k and 2k + 1,
 * and the filling, recording and reading code all depend on that pairing.
 */
#include "render/vulkan/HaloPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneDraw.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/TransparentPass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Engine::Render::Vulkan::HaloPass {
namespace {

State haloState;

// Each tested halo takes two queries, so staying below 2^31 entries keeps the query count at 2^32
// - 2 or less, which fits the 32-bit counts Vulkan takes.
constexpr std::uint64_t MaxHaloEntries = 1ull << 31;

bool CreatePool(DeviceContext& context, std::uint32_t capacity, VkQueryPool& pool) {
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_OCCLUSION;
    info.queryCount = capacity;
    return CheckResult(context.deviceTable.vkCreateQueryPool(context.device, &info, nullptr, &pool),
                       "create halo queries");
}

void DestroyPipeline(DeviceContext& context, VkPipeline& pipeline) {
    if (pipeline && context.device)
        context.deviceTable.vkDestroyPipeline(context.device, pipeline, nullptr);
    // Clearing the handle makes a second call harmless.
    pipeline = VK_NULL_HANDLE;
}

} // namespace

State& Current() {
    return haloState;
}

bool QueryCapacityFor(std::uint32_t current, std::uint64_t count, std::uint32_t& capacity) {
    capacity = current;
    if (count <= current)
        return true;
    // Starting from at least 128 also keeps a current capacity of 0 from doubling to 0 forever. A
    // pool of 128 asked for 300 goes to 256, then 512.
    std::uint64_t grown = std::max(MinimumQueries, current);
    while (grown < count)
        grown *= 2;
    if (grown > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    capacity = static_cast<std::uint32_t>(grown);
    return true;
}

bool EnsureQueryCapacity(DeviceContext& context, FrameQueries& queries, std::uint64_t count) {
    if (queries.pool && count <= queries.capacity)
        return true;
    std::uint32_t capacity = 0;
    // A missing pool counts as capacity 0 and the count is raised to at least 1; otherwise a
    // request for 0 would be met by capacity 0, and Vulkan does not allow an empty pool.
    if (!QueryCapacityFor(queries.pool ? queries.capacity : 0, std::max<std::uint64_t>(count, 1), capacity)) {
        Log::Error(Log::Format("Vulkan: %llu halo queries exceed a query pool",
                               static_cast<unsigned long long>(count)));
        return false;
    }
    VkQueryPool pool = VK_NULL_HANDLE;
    if (!CreatePool(context, capacity, pool))
        return false;
    // The old pool goes at once, so no submitted work may still be using it; ReadQueries gets here
    // only after the slot's fence.
    if (queries.pool)
        context.deviceTable.vkDestroyQueryPool(context.device, queries.pool, nullptr);
    queries.pool = pool;
    queries.capacity = capacity;
    return true;
}

void StoreVisibility(const FrameQueries& queries, bool precise, VisibilityMap& visibility) {
    // The bound requires both results of a pair, so a results list shorter than the keys ends the
    // loop early.
    for (std::size_t k = 0; k < queries.keys.size() && 2 * k + 1 < queries.results.size(); ++k) {
        const QueryResult& total = queries.results[2 * k];
        const QueryResult& tested = queries.results[2 * k + 1];
        if (!total.available || !tested.available)
            continue;
        // A halo that covered no samples stays at 0, which also avoids a division by zero.
        float value = 0.0f;
        // With precise queries, 30 tested samples of 120 give 0.25. Without them Vulkan promises
        // only zero or non-zero, so a ratio would mean nothing and any passing sample counts as
        // fully visible.
        if (total.value != 0)
            value = precise ? std::min(static_cast<float>(static_cast<double>(tested.value) /
                                                          static_cast<double>(total.value)),
                                       1.0f)
                            : (tested.value != 0 ? 1.0f : 0.0f);
        visibility[queries.keys[k]] = value;
    }
}

// For example 0x80FF6432 at 0.5 gives 0x807F3219: 255 becomes 127.5 and is cut to 127, 100 becomes
// 50, 50 becomes 25.
std::uint32_t ScaleColour(std::uint32_t colour, float visibility) {
    std::uint32_t scaled = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float channel = static_cast<float>((colour >> shift) & 0xFFu) * visibility;
        const auto byte = static_cast<std::uint32_t>(std::clamp(std::trunc(channel), 0.0f, 255.0f));
        scaled |= byte << shift;
    }
    return scaled;
}

bool Create(VkFormat format, std::uint32_t slotCount) {
    DeviceContext& context = Context();
    // Shrinking the vector would lose the pool handles of the dropped slots, so those pools are
    // destroyed first.
    for (std::size_t i = slotCount; i < haloState.slots.size(); ++i)
        if (haloState.slots[i].pool)
            context.deviceTable.vkDestroyQueryPool(context.device, haloState.slots[i].pool, nullptr);
    haloState.slots.resize(slotCount);
    for (FrameQueries& queries : haloState.slots)
        if (!EnsureQueryCapacity(context, queries, MinimumQueries))
            return false;
    for (std::uint32_t row = 0; row < BlendPipelines; ++row) {
        const TransparentPass::BlendRow& factors = TransparentPass::BlendTable[row];
        VkPipelineColorBlendAttachmentState blend{};
        // Row 0 draws without blending; the other rows take their factors from the transparent
        // pass's table, so a blend index means the same in both passes.
        blend.blendEnable = row != 0 ? VK_TRUE : VK_FALSE;
        blend.srcColorBlendFactor = blend.srcAlphaBlendFactor = BlendFactorFromCode(factors.source);
        blend.dstColorBlendFactor = blend.dstAlphaBlendFactor = BlendFactorFromCode(factors.destination);
        blend.colorBlendOp = blend.alphaBlendOp = VK_BLEND_OP_ADD;
        // Alpha is left out of the mask, so halos do not change the target's alpha.
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
        const std::string label = "HaloPass/" + std::to_string(row);
        if (!Scene::CreateScenePipeline(context, format, blend, label.c_str(), haloState.pipelines[row], false))
            return false;
    }
    // A zeroed state has an empty write mask: the occlusion draws produce samples to count but
    // leave the colour untouched.
    const VkPipelineColorBlendAttachmentState none{};
    return Scene::CreateScenePipeline(context, format, none, "HaloPass/Occlusion", haloState.occlusion, false);
}

bool ReadQueries(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                 const std::vector<HaloRecord>& halos, std::size_t haloItemCount) {
    if (slot >= haloState.slots.size() || halos.size() >= MaxHaloEntries)
        return false;
    FrameQueries& queries = haloState.slots[slot];
    // Cleared before anything can fail, so a slot that Record then skips is not marked as having
    // queries to read.
    queries.issued = 0;

    if (queries.resultsPending && !queries.keys.empty()) {
        const std::size_t count = 2 * queries.keys.size();
        queries.results.assign(count, QueryResult{});
        const VkResult read = context.deviceTable.vkGetQueryPoolResults(
            context.device, queries.pool, 0, static_cast<std::uint32_t>(count), count * sizeof(QueryResult),
            queries.results.data(), sizeof(QueryResult),
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        // VK_NOT_READY is no failure here: each result carries its own availability word, and
        // StoreVisibility passes over the pairs that are incomplete.
        if (read != VK_NOT_READY && !CheckResult(read, "read halo queries"))
            return false;
        StoreVisibility(queries, context.occlusionQueryPrecise, haloState.visibility);
    }

    // The old keys described the results just read; from here the list describes this frame.
    queries.resultsPending = 0;
    queries.keys.clear();
    for (std::size_t i = 0; i < halos.size(); ++i) {
        const HaloRecord& halo = halos[i];
        // Both items are checked even for an untested halo, since Record indexes the halo items
        // without checking again.
        if (halo.occlusionItem >= haloItemCount || halo.spriteItem >= haloItemCount) {
            Log::Error(Log::Format("Vulkan: halo %zu names halo items %u and %u of %zu", i, halo.occlusionItem,
                                   halo.spriteItem, haloItemCount));
            queries.keys.clear();
            return false;
        }
        if (halo.occlusionMode)
            queries.keys.emplace_back(halo.ownerToken, halo.modifierIdentity);
    }

    // Sorting is done on a copy because the order of the slot's keys ties them to their queries.
    std::vector<HaloKey>& tested = haloState.sortedKeys;
    tested.assign(queries.keys.begin(), queries.keys.end());
    std::sort(tested.begin(), tested.end());
    // A halo not tested this frame loses its stored value, so if it is tested again later it
    // starts as unknown.
    std::erase_if(haloState.visibility,
                  [&](const auto& entry) { return !std::binary_search(tested.begin(), tested.end(), entry.first); });

    if (queries.keys.empty())
        return true;
    const std::uint64_t count = 2 * static_cast<std::uint64_t>(queries.keys.size());
    if (!EnsureQueryCapacity(context, queries, count)) {
        queries.keys.clear();
        return false;
    }
    // Queries must be reset before they are begun, and Vulkan allows the reset only outside
    // rendering, so it is recorded here and not in Record.
    context.deviceTable.vkCmdResetQueryPool(commands, queries.pool, 0, static_cast<std::uint32_t>(count));
    return true;
}

void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView color,
            VkExtent2D extent, const SceneFrame& frame) {
    if (frame.halos.empty() || slot >= haloState.slots.size())
        return;
    FrameQueries& queries = haloState.slots[slot];
    const DeviceTable& table = context.deviceTable;
    Scene::BarrierBeforeLoad(context, commands,
                             VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                                 VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT);
    Scene::BeginSceneRendering(context, commands, slot, color, extent, false);
    Scene::BeginDrawList(context, commands, extent, slot);
    // Halo items are numbered after the opaque and the other items: with 10 and 5 of those, halo
    // item 2 is item 17.
    const auto base = static_cast<std::uint32_t>(frame.opaqueItems.size() + frame.items.size());
    const VkQueryControlFlags control = context.occlusionQueryPrecise ? VK_QUERY_CONTROL_PRECISE_BIT : 0;

    // The invisible draws: every sample covered, then those in front of the scene depth.
    VkPipeline bound = VK_NULL_HANDLE;
    std::uint32_t query = 0;
    for (const HaloRecord& halo : frame.halos) {
        // Stops at the pool's and the key list's end: with a capacity of 128, the pair at 126
        // still fits and the next does not.
        if (!halo.occlusionMode || query + 2 > queries.capacity || query / 2 >= queries.keys.size())
            continue;
        Scene::BindIfNew(context, commands, haloState.occlusion, bound);
        const DrawItem& item = frame.haloItems[halo.occlusionItem];
        // Works on a copy, so the depth settings forced here do not reach the sprite draws.
        MaterialRecord record = frame.materials[item.firstMaterial];
        record.depthWrite = 0;
        record.depthTest = 1;
        // The order fixes the meaning of the pair: the even query counts all covered samples, the
        // odd one those that pass the depth test, as StoreVisibility expects.
        for (const VkCompareOp compare : {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_LESS_OR_EQUAL}) {
            table.vkCmdBeginQuery(commands, queries.pool, query, control);
            Scene::DrawBatchItem(context, commands, slot, item, base + halo.occlusionItem, record,
                                 item.firstMaterial, compare);
            table.vkCmdEndQuery(commands, queries.pool, query);
            ++query;
        }
    }

    for (const HaloRecord& halo : frame.halos) {
        const DrawItem& item = frame.haloItems[halo.spriteItem];
        MaterialRecord record = frame.materials[item.firstMaterial];
        if (halo.occlusionMode) {
            // This is the value from an earlier frame, not from the queries above. A halo without
            // one is scaled to 0 until its first result has been read back.
            const auto found = haloState.visibility.find({halo.ownerToken, halo.modifierIdentity});
            record.constantColour =
                ScaleColour(record.constantColour, found == haloState.visibility.end() ? 0.0f : found->second);
        }
        Scene::BindIfNew(context, commands, haloState.pipelines[std::min(record.blendIndex, MaxBlendIndex)], bound);
        // A tested halo skips the depth comparison because its visibility is already in its
        // colour; comparing as well would cut it off at edges.
        Scene::DrawBatchItem(context, commands, slot, item, base + halo.spriteItem, record, item.firstMaterial,
                             halo.occlusionMode ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_LESS_OR_EQUAL);
    }
    table.vkCmdEndRendering(commands);
    queries.issued = queries.keys.empty() ? 0 : 1;
}

void MarkSubmitted(std::uint32_t slot) {
    if (slot >= haloState.slots.size())
        return;
    FrameQueries& queries = haloState.slots[slot];
    // Assigned rather than accumulated, so a submission without queries leaves ReadQueries nothing
    // to fetch.
    queries.resultsPending = queries.issued;
    queries.issued = 0;
}

void Destroy(DeviceContext& context) {
    for (FrameQueries& queries : haloState.slots)
        if (queries.pool && context.device)
            context.deviceTable.vkDestroyQueryPool(context.device, queries.pool, nullptr);
    for (VkPipeline& pipeline : haloState.pipelines)
        DestroyPipeline(context, pipeline);
    DestroyPipeline(context, haloState.occlusion);
    // Leaves no slots, so Record and MarkSubmitted return early until Create runs again.
    haloState = State{};
}

} // namespace Engine::Render::Vulkan::HaloPass
