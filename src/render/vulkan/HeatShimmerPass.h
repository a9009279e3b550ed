// The heat shimmer pass: distorts the picture behind hot areas. On a frame with heat patches the scene
// before the pass is drawn into the slot's capture target; the pass copies the capture into the next
// colour target and draws every patch (a 6 x 6 grid in pixels) over it, sampling the capture displaced
// by a noise texture and blended by the patch's opacity. For an sRGB format the copy and the patches go
// to a linear second target first and a last step presents it.
#pragma once

#include "fx/screen/HeatShimmer.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/TextureCache.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Render::Vulkan::HeatShimmer {

inline constexpr std::uint32_t PatchVertices = 36;
inline constexpr std::uint32_t PatchIndices = 150;
enum Step : std::uint32_t { StepCopy = 0, StepDistortion = 1, StepPresent = 2 };
inline constexpr std::uint32_t StepCount = 3;

struct Patch {
    std::uint32_t firstVertex = 0;
    float distortion = 0.0f;
};

struct FrameResources {
    std::array<ColorTarget, 2> targets{}; // the capture; the linear copy of an sRGB format
    Buffer vertices;
    std::vector<Patch> patches;
    std::array<VkDescriptorSet, 2> sets{}; // set i samples target i
    VkDescriptorSet noiseSet = VK_NULL_HANDLE;
};

struct State {
    VkFormat format = VK_FORMAT_UNDEFINED;
    TextureCache textureCache; // the noise textures
    Buffer indices;            // the 150 indices of a patch's grid
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    std::array<VkPipeline, StepCount> pipelines{};
    std::vector<FrameResources> slots;
};
State& Current();

// The grid's triangles: for row r and column c of its 5 x 5 quads, i = 6r + c: (i, i + 6, i + 7) and
// (i, i + 7, i + 1).
std::array<std::uint16_t, PatchIndices> GridIndices();

// Slot count 1..0x3FFFFFFF. A failure leaves what was made for Destroy.
bool Create(VkFormat format, std::uint64_t slotCount);
bool CreatePipeline(std::uint32_t step);
// One target for a linear format, two for an sRGB one; only what is missing or of another size is made
// again, and then the sets are written.
bool ResizeTargets(DeviceContext& context, FrameResources& slot, VkExtent2D extent);
// Why the patches cannot be drawn (empty when they can): no size, a noise texture of another type, a
// patch whose 36 vertices pass the list, or a distortion that is not finite.
std::string FindHeatFault(const FX::ScreenEffects::HeatShimmerList& heat, VkExtent2D extent);
// Empties the slot's patches and retires the noise cache; with patches checks them, sizes the targets,
// acquires the noise texture, uploads the vertices and moves the capture to colour-attachment layout.
// False fails the frame (a refused list logs its line).
bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkExtent2D extent,
             const FX::ScreenEffects::HeatShimmerList& heat, std::uint64_t serial,
             std::uint64_t completedSerial);
// The slot's capture target when it has patches this frame, else null.
const ColorTarget* SceneTarget(std::uint32_t slot);
void DrawStep(DeviceContext& context, VkCommandBuffer commands, VkImageView target, VkExtent2D extent,
              std::uint32_t step, VkDescriptorSet set, const FrameResources& slot);
// Copy, distortion (and present for an sRGB format) into the next view; nothing without patches.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView next);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::HeatShimmer
