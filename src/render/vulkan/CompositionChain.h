// The frame's composition chain for a drawn scene: the glow target, the water's scene copy, the heat
// capture, the post-process target and the rift's capture each take the scene drawn before their pass
// and write their result into the nearest present stage further out, ending in the composed image.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/ColorTarget.h"

#include <cstdint>

namespace Engine::Render::Vulkan {

// The targets of the chain this frame, from the inside out; null where a stage is absent.
struct ChainTargets {
    const ColorTarget* glow = nullptr;
    const ColorTarget* water = nullptr;
    const ColorTarget* heat = nullptr;
    const ColorTarget* post = nullptr;
    const ColorTarget* rift = nullptr; // the rift's capture of the live picture
    VkImageView composed = VK_NULL_HANDLE;

    // The view a stage writes into: the nearest present stage further out.
    VkImageView OutsideGlow() const;
    VkImageView OutsideWater() const;
    VkImageView OutsideHeat() const;
    VkImageView OutsidePost() const;
    VkImageView Innermost() const;
};

// The transparent list's split points: m1 to m4 and the lead count, clamped to the list as the chain
// uses them (m2 is the second marker only while the glow is active).
struct TransparentSplits {
    std::uint32_t lead = 0;
    std::uint32_t m1 = 0;
    std::uint32_t m2 = 0;
    std::uint32_t m3 = 0;
    std::uint32_t m4 = 0;
};
TransparentSplits SplitTransparentItems(const SceneFrame& frame, bool glowActive);

// The passes' preparations in the frame's order: water, glow (its split points checked and its targets
// sized), heat shimmer, post-process, rift. False (with the pass's error line) fails the frame.
bool PrepareCompositionChain(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                             VkExtent2D extent, const SceneFrame& frame, std::uint64_t serial,
                             std::uint64_t completedSerial);
// After a swapchain rebuild (the device drained): every slot's glow, water, heat and post-process targets
// and the post-process history at the new extent. False when a target cannot be made.
bool ResizeCompositionTargets(VkExtent2D extent);

// The scene's passes through the chain into the composed image, and the colour modulation of the next
// frame.
void RecordCompositionChain(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot,
                            VkExtent2D extent, const SceneFrame& frame, VkImageView composed);

} // namespace Engine::Render::Vulkan
