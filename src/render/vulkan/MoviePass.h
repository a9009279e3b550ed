// The movie pass: on a frame that draws only the UI, the current movie picture is copied into the frame
// slot's image when it is a new one, and drawn as one quad fitted to the target, keeping the movie's
// display aspect, over opaque black.
#pragma once

#include "movies/MovieFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::MoviePass {

struct Slot {
    Buffer staging;
    VkImage image = VK_NULL_HANDLE; // B8G8R8A8 UNORM
    MemoryRange memory;
    VkImageView view = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE; // kept across releases
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t serial = 0; // of the picture it holds
    bool uploaded = false;
};

struct State {
    std::uint32_t maxImageDimension2D = 0;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE; // "MoviePass"
    std::vector<Slot> slots;              // one per frame slot
};
State& Current();

// Pixels present, width and height non-zero, width x height below 2^62, pixel aspect finite and above 0.
bool IsValid(const Movies::MovieFrame& frame);

// False without a message when B8G8R8A8 UNORM cannot be sampled with linear filtering and copied to.
bool Create(VkFormat colorFormat, std::uint32_t slotCount);
// Copies a new picture into the slot's image (re-created when the size changed); nothing for a picture
// the slot already holds. False for an invalid or oversized frame or a failed creation.
bool Upload(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex,
            const Movies::MovieFrame& frame);
// Clears the target to opaque black and draws the slot's picture fitted into it (nothing more without a
// valid frame).
void Record(DeviceContext& context, VkCommandBuffer commands, std::uint32_t slotIndex, VkImageView target,
            VkExtent2D extent, const Movies::MovieFrame* frame);
bool CreateFrameImage(DeviceContext& context, Slot& slot, const Movies::MovieFrame& frame);
// Destroys the slot's view, image, memory and staging buffer; keeps its descriptor set.
void ReleaseSlot(DeviceContext& context, Slot& slot);
void Destroy(DeviceContext& context);

} // namespace Engine::Render::Vulkan::MoviePass

namespace Engine::Render::Vulkan {
// Every slot released: when a movie stops, after the device is idle.
void ReleaseMovieFrames(DeviceContext& context);
} // namespace Engine::Render::Vulkan
