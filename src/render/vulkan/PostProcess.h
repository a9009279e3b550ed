// The post-process pass: the frame's full-screen screen effects (brightness, radial blur, pinch, bloom,
// colour bias, colour scale, colour lookup, overlay, pulses, motion reprojection, history blends, smart
// blur, letterbox bars) drawn as the chain of PostProcessChain.h. When any effect is on, the frame
// renders its scene into the record's target 0 and the recording ping-pongs the chain through the
// record's targets into the next target of the frame's composition chain.
#pragma once

#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/PostProcessChain.h"
#include "render/vulkan/TextureCache.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::PostProcess {

inline constexpr std::uint64_t LookupBytes = 1024;       // 256 packed colours
inline constexpr std::uint64_t MaxFrameCount = 13421772; // 320 x this fits in 32 bits

// What step position i's set was last written with.
struct DescriptorSlot {
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::array<VkImageView, SourceCount> views{};
    std::array<VkSampler, SourceCount> samplers{};
    VkBuffer lookup = VK_NULL_HANDLE;
};

struct FrameRecord {
    std::array<ColorTarget, TargetCount> targets{};
    std::array<DescriptorSlot, MaxSteps> slots{};
    std::vector<Step> steps;
    Buffer pinchVertices;
    Buffer pinchIndices;
    std::uint32_t pinchIndexCount = 0;
    Buffer lookup;
    std::uint64_t lookupVersion = ~std::uint64_t{0}; // the first use uploads
    VkDescriptorSet pulseSet = VK_NULL_HANDLE;
    VkExtent2D extent{}; // the targets were made for
    bool enabled = false;
};

struct RetiredTarget {
    ColorTarget target;
    std::uint64_t serial = 0; // of the last frame that used it
};

struct State {
    VkFormat format = VK_FORMAT_UNDEFINED; // of every target and pipeline
    std::array<VkPipeline, StageCount> pipelines{};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkSampler nearestSampler = VK_NULL_HANDLE; // for images read only at their texel centres
    TextureCache textureCache; // the pulse image
    std::vector<FrameRecord> records;
    ColorTarget history; // shared by every record
    std::uint64_t historySerial = 0;
    bool historyValid = false;
    std::vector<RetiredTarget> retired;
};
State& Current();

// Frame count 1..13421772, else false with nothing done. A failure leaves what was made for Destroy.
bool Create(VkFormat format, std::uint64_t frameCount);
// The stage's pipeline ("create postprocess vertex shader", "create postprocess fragment shader", the
// stage's label).
bool CreatePipeline(std::uint32_t stage);
// A new extent drops all 16 targets and the slots' cached views and buffer; the same extent keeps them.
void ResizeTargets(FrameRecord& record, VkExtent2D extent);
bool EnsureTarget(FrameRecord& record, std::uint32_t index);
// The history target at the extent; one of another extent is retired with its last-use serial and the
// history becomes invalid.
bool ResizeSharedTargets(VkExtent2D extent);
// Decides whether the pass runs, builds and checks the chain, uploads the pinch mesh, lookup table and
// pulse texture, writes the changed descriptor sets and moves target 0 to colour-attachment layout.
// False (with an error line for a refused chain) fails the frame.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent,
             const FX::ScreenEffects::FrameState& effects, std::uint64_t serial,
             std::uint64_t completedSerial);
// The enabled record's target 0, where the frame draws its scene; null when the pass does not run.
const ColorTarget* SceneTarget(std::uint32_t frameIndex);
// Records the chain, the last step into `output` (in colour-attachment layout). Nothing for a frame
// index outside the records, a disabled frame or an empty chain.
void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView output);
// Frames that draw no scene: the history no longer follows the picture.
void ForgetHistory();
void Destroy();

} // namespace Engine::Render::Vulkan::PostProcess
