// The UI pass: the UI frame's textured, coloured triangles (menus, texts, the loading screen, subtitles)
// alpha-blended over the composed image, with the UI's own texture cache and one vertex buffer and set
// list per frame slot.
#pragma once

#include "core/UIFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/TextureCache.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render::Vulkan::UIPass {

struct FrameRecord {
    Buffer vertexBuffer;               // the frame's 20-byte UI vertices, host-mapped
    std::vector<VkDescriptorSet> sets; // one per UI draw command, in order
};

struct State {
    TextureCache textureCache;
    std::vector<FrameRecord> records; // one per frame slot
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE; // "UIPass"
};
State& Current();

// How the UI samples: clamped, linear filtering and mipmaps, no border.
SamplingOptions Sampling();

// For the UNORM colour format of the frame's targets and the frame slots. A failure leaves what was
// made for Destroy.
bool Create(VkFormat colorFormat, std::uint32_t frameCount);
// Records the draws into the target (the slot's vertex buffer and sets, filled by the frame). Without
// commands and without clearFirst nothing is recorded; clearFirst clears to opaque black first.
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target,
            VkExtent2D extent, std::span<const UIFrame::Batch> drawCommands, bool clearFirst);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::UIPass
