// The rift vortex: the third game's rift. A storm of dust ray-marched at reduced resolution inside a
// column around a vertical axis, the column's tunnel wall and streaking motes, drawn into the scene; and
// a full-screen swirl that twists a retained earlier picture out and the live one in. The dust comes from
// a 64^3 noise volume baked once by compute when the pass is made. Captures of the live picture live in
// a ring of frame slots + 1 targets, each marked with the last frame serial that used it.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/ColorTarget.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Render::Vulkan::RiftVortex {

enum Pipeline : std::uint32_t { PipelineStorm, PipelineTunnel, PipelineMotes, PipelineSwirl, PipelineRetain };
inline constexpr std::uint32_t PipelineCount = 5;
inline constexpr std::uint32_t DustSize = 64;
inline constexpr std::uint32_t DustLevels = 7;
inline constexpr std::uint32_t ColumnVertices = 96 * (6 * (40 + 2) + 6); // 24768
inline constexpr std::uint32_t MoteVertices = 4096 * 6;
inline constexpr VkFormat StormFormat = VK_FORMAT_R16G16B16A16_SFLOAT;

// Push constants of the storm, tunnel and motes (112 bytes).
struct ColumnParameters {
    float worldToClip[16] = {};
    float tube[4] = {}; // axis x, axis y, radius, base height
    float eye[4] = {};  // eye position, time
    float span[4] = {}; // bottom, top, target width and height
};
static_assert(sizeof(ColumnParameters) == 112);

// Push constants of the swirl and retain steps (32 bytes).
struct SwirlParameters {
    float motion[4] = {}; // progress, aspect, time, spin offset
    float frame[4] = {};  // height, the scene frame's extra value, 0, 0
};
static_assert(sizeof(SwirlParameters) == 32);

struct FrameState {
    bool active = false;
    ColumnParameters column;
    ColorTarget storm;
    VkExtent2D stormExtent{};
    VkDescriptorSet tunnelSet = VK_NULL_HANDLE;
    VkDescriptorSet vortexSet = VK_NULL_HANDLE;
    std::int32_t capture = -1;  // ring slot written this frame
    std::int32_t retained = -1; // ring slot read as the retained picture
    bool swirl = false;
    SwirlParameters swirlParameters;
    std::array<VkImageView, 2> views{}; // last written into the vortex set
};

struct CaptureSlot {
    ColorTarget target;
    std::uint64_t serial = 0; // of the last frame that used it
};

struct RetiredCapture {
    ColorTarget target;
    std::uint64_t serial = 0;
};

struct State {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkDescriptorSetLayout tunnelLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout vortexLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout bakeLayout = VK_NULL_HANDLE;
    VkPipelineLayout tunnelPipelineLayout = VK_NULL_HANDLE;
    VkPipelineLayout vortexPipelineLayout = VK_NULL_HANDLE;
    VkPipelineLayout bakePipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler vortexSampler = VK_NULL_HANDLE;
    VkSampler dustSampler = VK_NULL_HANDLE;
    std::array<VkPipeline, PipelineCount> pipelines{};
    VkPipeline bake = VK_NULL_HANDLE; // "RiftVortex/DustBake"
    VkDescriptorSet bakeSet = VK_NULL_HANDLE;
    VkImage dust = VK_NULL_HANDLE;
    MemoryRange dustMemory;
    VkImageView dustView = VK_NULL_HANDLE;   // all levels
    VkImageView dustLevel0 = VK_NULL_HANDLE; // storage writes
    std::vector<FrameState> frames;
    std::vector<CaptureSlot> ring; // frame count + 1
    VkExtent2D ringExtent{};
    std::int32_t retained = -1;
    std::vector<RetiredCapture> retired;
};
State& Current();

// The storm's divisor of the extent: max(2, ceil(height / 540)).
std::uint32_t StormDivisor(std::uint32_t height);
VkExtent2D StormExtent(VkExtent2D extent);
// The first ring slot that is not the retained one and whose frames have completed; -1 when none.
std::int32_t ChooseCaptureSlot(const std::vector<CaptureSlot>& ring, std::int32_t retained,
                               std::uint64_t completedSerial);
// Why the rift block cannot be drawn (empty when it can): a value that is not finite.
std::string FindRiftFault(const RiftBlock& rift);

// Frame count 1..0x7FFFFFFD and a depth format; makes the layouts, pool, samplers, sets, the five
// pipelines, the dust volume and bakes it. A failure leaves what was made for Destroy.
bool Create(VkFormat format, VkFormat depthFormat, std::uint64_t frameCount);
bool CreateDustVolume();
// Bakes the dust volume and its mip chain on a command buffer of its own and waits for it.
bool BakeDust();
// The frame's rift: the storm target for an active rift, the capture and retained ring slots for a
// swirl or retain. False (with an error line for a refused block) fails the frame.
bool Prepare(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkExtent2D extent,
             const RiftBlock& rift, float extra, std::uint64_t serial, std::uint64_t completedSerial);
// The ring target the frame draws into before the composite, or null when none is written this frame.
const ColorTarget* SceneTarget(std::uint32_t slot);
void DrawStormAndTunnel(DeviceContext& context, VkCommandBuffer commands, VkImageView color,
                        VkImageView depth, VkExtent2D extent, std::uint32_t slot);
void Composite(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slot, VkImageView next);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::RiftVortex
