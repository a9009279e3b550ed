// The display pass, the last drawing of every frame: it reads the frame's composed image texel by
// texel, applies the front end's calibration ramp and writes the swapchain image (decoding to linear
// first for an sRGB swapchain, so that the hardware's encoding gives back the calibrated value). With
// the identity ramp into a swapchain of the composed image's own format that draw changes no texel, so
// the pass copies the composed image instead when the swapchain images take transfer writes.
#pragma once

#include "render/GammaRamp.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::Display {

inline constexpr std::uint64_t RampBytes = 1024; // 256 floats

struct FrameRecord {
    ColorTarget composed; // the UNORM form of the swapchain format, at the swapchain extent
    Buffer ramp;          // the ramp as floats, uniform, host-mapped
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint64_t rampVersion = 0; // of the ramp last copied; 0 uploads on the first preparation
};

struct State {
    VkFormat displayFormat = VK_FORMAT_UNDEFINED; // the swapchain format itself
    VkPipeline pipeline = VK_NULL_HANDLE;         // "Display/Calibration"
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    std::vector<FrameRecord> records; // one per frame in flight
};
State& Current();

// Frame count 1..4294967295. Creates the layouts, pool, sampler, each record's set and ramp buffer, and
// the pipeline; the composed images come with the first preparation. A failure leaves what was made
// for Destroy.
bool Create(VkFormat displayFormat, std::uint64_t frameCount);
bool CreatePipeline();
// Uploads the ramp when its version changed, sizes the record's composed image to the extent and moves
// it to colour-attachment layout. False for a frame index outside the records, an empty extent, a ramp
// of version 0, or a failed upload or resize.
bool Prepare(VkCommandBuffer commands, std::uint32_t frameIndex, VkExtent2D extent, const GammaRamp& ramp);
// Re-creates the composed image when its extent differs, and points the record's set at it.
bool ResizeTarget(FrameRecord& record, VkExtent2D extent);
// The calibrated draw of the record's composed image into the swapchain image's view, then the
// swapchain image's move to present layout.
void RecordDraw(VkCommandBuffer commands, std::uint32_t frameIndex, VkImage swapchainImage,
                VkImageView swapchainView);
// True when the identity ramp, a swapchain of the display format that is its own UNORM form (the
// composed image's) and swapchain images with transfer-target usage let RecordCopy stand in for
// RecordDraw.
bool CopiesToSwapchain(const GammaRamp& ramp, VkFormat swapchainFormat, VkImageUsageFlags swapchainUsage);
// The record's composed image copied as it is into the swapchain image (taken from undefined layout
// after the acquisition's wait), then the swapchain image's move to present layout. The composed image
// is left in copy-source layout.
void RecordCopy(VkCommandBuffer commands, std::uint32_t frameIndex, VkImage swapchainImage);
// Everything above; safe when nothing exists.
void Destroy();

} // namespace Engine::Render::Vulkan::Display
