// The deferred effects pass: the scene's glow. While a frame asks for it the scene is drawn into target
// 0, whose alpha carries a glow weight; the target is reduced through 256, 128 and 64 pixel squares and
// the picture is mixed towards the brightened small copy by that weight. Its alpha-clear step resets
// the weight between transparent ranges.
#pragma once

#include "render/vulkan/ColorTarget.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::DeferredEffects {

enum Stage : std::uint32_t { StageClearMask = 0, StageDownsample = 1, StageComposite = 2 };
inline constexpr std::uint32_t StageCount = 3;
inline constexpr std::uint32_t TargetCount = 4;

struct FrameTargets {
    std::array<ColorTarget, TargetCount> targets{};  // the scene size, then 256, 128 and 64 squares
    std::array<VkDescriptorSet, TargetCount> sets{}; // set 3 samples targets 0 and 3, set i target i
    bool active = false;
};

struct State {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    std::array<VkPipeline, StageCount> pipelines{};
    std::vector<FrameTargets> slots;
};
State& Current();

// Slot count 1..0x1FFFFFFF. A failure leaves what was made for Destroy.
bool Create(VkFormat format, std::uint64_t slotCount);
bool CreatePipeline(std::uint32_t stage);
// Target 0 at the extent, the others at their squares; re-creates only what differs, and then rewrites
// all four sets.
bool ResizeTargets(DeviceContext& context, FrameTargets& slot, VkExtent2D extent);
void DrawStage(DeviceContext& context, VkCommandBuffer commands, VkImageView target, VkExtent2D extent,
               std::uint32_t stage, VkDescriptorSet set);
// Sets the alpha of the view to 0, colour untouched.
void ClearAlpha(DeviceContext& context, VkCommandBuffer commands, VkImageView view, VkExtent2D extent);
// The three downsamples and the composite of the active slot into the next colour view.
void RecordGlow(DeviceContext& context, VkCommandBuffer commands, FrameTargets& slot, VkImageView next);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::DeferredEffects
