/*
 * Draws the scene through a chain of optional full-screen stages, from the inside out: glow,
 * water, heat, post and rift, ending in the composed view. PrepareCompositionChain settles for a
 * slot which stages take part and readies their targets; RecordCompositionChain then collects
 * those targets and draws into the innermost one. Each stage writes to the target of the nearest
 * active stage outside it, so an absent stage simply drops out. Transparent items are one list cut
 * at split points, which decide at what depth of the chain each range is drawn. Prepare must have
 * succeeded for the slot before Record runs.
 */
#include "render/vulkan/CompositionChain.h"

#include "core/Log.h"
#include "render/scene/ColorModulation.h"
#include "render/vulkan/DeferredEffects.h"
#include "render/vulkan/HeatShimmerPass.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/OpaquePass.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/RiftVortex.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/TransparentPass.h"
#include "render/vulkan/WaterPass.h"

#include <algorithm>

namespace Engine::Render::Vulkan {
namespace {

VkImageView ViewOf(const ColorTarget* target) {
    return target ? target->attachmentView : VK_NULL_HANDLE;
}

// A slot beyond the list counts as inactive, so the index is never used out of range.
bool GlowActive(std::uint32_t slot) {
    const DeferredEffects::State& glow = DeferredEffects::Current();
    return slot < glow.slots.size() && glow.slots[slot].active;
}

// Asks each stage for its target in this slot; a null pointer marks a stage the chain skips. The
// glow answer rests on the active flag that PrepareCompositionChain sets.
ChainTargets TargetsOf(std::uint32_t slot, const SceneFrame& frame, VkImageView composed) {
    ChainTargets chain;
    if (GlowActive(slot))
        chain.glow = &DeferredEffects::Current().slots[slot].targets[0];
    chain.water = WaterPass::SceneTarget(slot, frame);
    chain.heat = HeatShimmer::SceneTarget(slot);
    chain.post = PostProcess::SceneTarget(slot);
    chain.rift = RiftVortex::SceneTarget(slot);
    chain.composed = composed;
    return chain;
}

// Works in place on the shared modulation state: the current mode and factors go in, and the
// resolved ones replace them. Running it again in the same frame would start from values already
// resolved.
void ResolveModulation(const SceneFrame& frame, bool heatPresent) {
    Scene::GpuState& gpu = Scene::Gpu();
    ColorModulation modulation{
        gpu.modulationMode, {gpu.modulationFactors[0], gpu.modulationFactors[1], gpu.modulationFactors[2]}};
    ResolveColorModulation(modulation, PostProcess::ModulationEffects(frame.postParameters),
                           !frame.waterSurfaces.empty(), heatPresent);
    gpu.modulationMode = modulation.mode;
    std::copy(std::begin(modulation.values), std::end(modulation.values), gpu.modulationFactors);
}

} // namespace

// These getters give the view a stage must write to, each falling back to the next one outward.
// With only water and post active, Innermost is the water target, OutsideWater is the post target
// and OutsidePost is the composed view.
VkImageView ChainTargets::OutsidePost() const {
    return rift ? ViewOf(rift) : composed;
}

VkImageView ChainTargets::OutsideHeat() const {
    return post ? ViewOf(post) : OutsidePost();
}

VkImageView ChainTargets::OutsideWater() const {
    return heat ? ViewOf(heat) : OutsideHeat();
}

VkImageView ChainTargets::OutsideGlow() const {
    return water ? ViewOf(water) : OutsideWater();
}

VkImageView ChainTargets::Innermost() const {
    return glow ? ViewOf(glow) : OutsideGlow();
}

// For 100 items with the first effect item at 50, effects ending at 60, post source ending at 80
// and screen items from 90, active glow gives m1 to m4 as 50, 60, 80 and 90. Without glow m2
// becomes 80, so the items from 60 on are drawn in the inner range.
TransparentSplits SplitTransparentItems(const SceneFrame& frame, bool glowActive) {
    const std::uint32_t n = static_cast<std::uint32_t>(frame.items.size());
    TransparentSplits splits;
    splits.lead = std::min(frame.leadingItemCount, n);
    splits.m4 = std::min(frame.firstScreenItem, n);
    splits.m3 = std::min(frame.endPostSourceItem, splits.m4);
    // Taken unclamped with glow active; PrepareCompositionChain has already refused a value beyond
    // the item count.
    splits.m2 = glowActive ? frame.endEffectItem : splits.m3;
    splits.m1 = std::min(frame.firstEffectItem, splits.m2);
    return splits;
}

// Stops at the first stage that fails, and barriers recorded until then stay in the command
// buffer. A false result means the chain must not be recorded for this slot.
bool PrepareCompositionChain(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                             VkExtent2D extent, const SceneFrame& frame, std::uint64_t serial,
                             std::uint64_t completedSerial) {
    if (!WaterPass::Prepare(context, commands, slot, frame))
        return false;
    DeferredEffects::State& glow = DeferredEffects::Current();
    if (slot >= glow.slots.size())
        return false;
    DeferredEffects::FrameTargets& effects = glow.slots[slot];
    // Set anew for every frame, because TargetsOf reads it later to decide whether the scene goes
    // through the glow target.
    effects.active = frame.effectPassFlag != 0;
    if (effects.active) {
        const std::uint64_t n = frame.items.size();
        // Equal split points are accepted and give an empty effect range; reversed ones, or an end
        // past the list, are refused.
        if (frame.width == 0 || frame.height == 0 || frame.firstEffectItem > frame.endEffectItem ||
            frame.endEffectItem > n) {
            Log::Error(Log::Format("Vulkan: deferred effects refused: split points %u and %u of %llu items",
                                   frame.firstEffectItem, frame.endEffectItem,
                                   static_cast<unsigned long long>(n)));
            // Keeps the slot from being taken for an active glow after the refusal.
            effects.active = false;
            return false;
        }
        if (!DeferredEffects::ResizeTargets(context, effects, {frame.width, frame.height}))
            return false;
        // This first target is the one TargetsOf hands out as the innermost view, so it must be
        // ready as an attachment before the scene is drawn.
        ColorTarget::Transition(effects.targets[0], context, commands, TargetAttachment);
    }
    return HeatShimmer::Prepare(context, commands, slot, extent, frame.screenEffects, serial,
                                completedSerial) &&
           PostProcess::Prepare(commands, slot, extent, frame.postParameters, serial, completedSerial) &&
           RiftVortex::Prepare(context, commands, slot, extent, frame.rift, frame.thirdGameFactor, serial,
                               completedSerial);
}

// Resizes the targets of all slots, not just the current one. An empty extent, as a minimised
// window gives, succeeds and leaves the targets as they are.
bool ResizeCompositionTargets(VkExtent2D extent) {
    if (extent.width == 0 || extent.height == 0)
        return true;
    DeviceContext& context = Context();
    for (DeferredEffects::FrameTargets& slot : DeferredEffects::Current().slots)
        if (!DeferredEffects::ResizeTargets(context, slot, extent))
            return false;
    for (WaterPass::FrameResources& slot : WaterPass::Current().slots)
        if (!WaterPass::ResizeTargets(context, slot, extent))
            return false;
    for (HeatShimmer::FrameResources& slot : HeatShimmer::Current().slots)
        if (!HeatShimmer::ResizeTargets(context, slot, extent))
            return false;
    for (PostProcess::FrameRecord& record : PostProcess::Current().records) {
        PostProcess::ResizeTargets(record, extent);
        for (std::uint32_t target = 0; target < PostProcess::TargetCount; ++target)
            if (!PostProcess::EnsureTarget(record, target))
                return false;
    }
    // Without records there is nothing to share, so the shared targets are left alone and the call
    // succeeds.
    return PostProcess::Current().records.empty() || PostProcess::ResizeSharedTargets(extent);
}

void RecordCompositionChain(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                            VkExtent2D extent, const SceneFrame& frame, VkImageView composed) {
    const ChainTargets chain = TargetsOf(slot, frame, composed);
    const TransparentSplits splits = SplitTransparentItems(frame, chain.glow != nullptr);
    // Empty and reversed ranges are skipped here, so the calls below can pass split points without
    // checking them.
    const auto transparent = [&](VkImageView view, std::uint32_t first, std::uint32_t last) {
        if (first < last)
            TransparentPass::Record(context, commands, slot, view, extent, frame, first, last);
    };

    const VkImageView inner = chain.Innermost();
    OpaquePass::Record(context, commands, slot, inner, extent, frame);
    // Late items, object shadows or an active rift make the leading items go in before the shadow
    // mask and lightmap passes. With lead 5 and m1 40, that means 0 to 5 now and 5 to 40 later;
    // otherwise 0 to 40 is drawn in one go afterwards.
    const bool leadFirst =
        !frame.lateItems.empty() || frame.objectShadows.size != 0 || frame.rift.active != 0;
    if (leadFirst)
        transparent(inner, 0, splits.lead);
    ShadowMaskPass::Record(commands, slot, inner, extent);
    LightmapPass::Record(context, commands, slot, inner, extent, frame);
    RiftVortex::DrawStormAndTunnel(context, commands, inner, Scene::Gpu().frames[slot].depthView, extent,
                                   slot);
    transparent(inner, leadFirst ? splits.lead : 0, splits.m1);
    // Alpha left by the earlier draws must not mix with what the items from m1 to m2 write. The
    // clear depends on the frame's marker, not on glow being active.
    if (frame.firstEffectItem != NoScenePosition)
        DeferredEffects::ClearAlpha(context, commands, inner, extent);
    transparent(inner, splits.m1, splits.m2);
    HaloPass::Record(context, commands, slot, inner, extent, frame);
    ObjectShadowPass::Record(commands, slot, inner, extent);
    ShadowMaskPass::RecordLateCaptures(commands, slot);

    const VkImageView outsideGlow = chain.OutsideGlow();
    // Glow has to follow everything drawn to the inner view and precede the first draw outside it.
    // Without glow both views are the same, and drawing simply goes on in it.
    if (chain.glow)
        DeferredEffects::RecordGlow(context, commands, DeferredEffects::Current().slots[slot], outsideGlow);
    transparent(outsideGlow, splits.m2, splits.m3);
    // The same alpha reset for the next range, this time on the view outside glow.
    if (frame.endPostSourceItem != NoScenePosition) {
        DeferredEffects::ClearAlpha(context, commands, outsideGlow, extent);
        transparent(outsideGlow, splits.m3, splits.m4);
    }

    // The order is fixed from inner to outer, as each stage's output lands in the target that the
    // next active one takes as its input.
    WaterPass::Record(context, commands, slot, chain.OutsideWater(), frame);
    HeatShimmer::Record(context, commands, slot, chain.OutsideHeat());
    PostProcess::Record(commands, slot, chain.OutsidePost());
    ResolveModulation(frame, chain.heat != nullptr);
    // Drawn after post-processing so that it doesn't affect the screen items, but still inside the
    // rift stage. A first item at or past the end of the list gives an empty range.
    transparent(chain.OutsidePost(), frame.firstScreenItem, static_cast<std::uint32_t>(frame.items.size()));
    RiftVortex::Composite(context, commands, slot, composed);
}

} // namespace Engine::Render::Vulkan
