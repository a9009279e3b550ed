// The Vulkan frame: two frame slots used alternately (command pool and buffer, acquire semaphore,
// fence, serial, F12 readback), the frame serials that order resource reuse, the warm-up objects, and
// the one function that waits for a slot, acquires, lets the front end fill the UI (and scene) frame,
// records every pass into one command buffer, submits once and presents.
#pragma once

#include "core/UIFrame.h"
#include "movies/MovieFrame.h"
#include "render/SceneFrame.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"

#include <array>
#include <cstdint>

namespace Engine::Render::Vulkan {

inline constexpr std::uint32_t FrameSlotCount = 2;
inline constexpr std::uint64_t FrameWaitNs = 100'000'000; // slot fence and image acquisition
inline constexpr std::uint64_t FrameWarmUpNs = 1'000'000; // the warm-up inside a frame

struct FrameSlot;

// The F12 capture of one slot: the composed image copied into a host-readable buffer.
struct ScreenReadback {
    Buffer buffer; // width x height x 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED; // of the captured image

    // Accepts 1..65535 in both directions and formats 37, 43, 44 and 50. Replaces the previous buffer and
    // records the copy of the image (in colour-attachment layout, and left there).
    static bool Capture(ScreenReadback& readback, DeviceContext& context, VkCommandBuffer commands,
                        VkImage image, VkFormat format, VkExtent2D extent);
    // Once the slot's fence has signalled: hands the pixels to the screenshot writer (or warns), then
    // frees the buffer and clears the slot's pending mark.
    static void Deliver(FrameSlot& slot);
};

struct FrameSlot {
    VkCommandPool commandPool = VK_NULL_HANDLE; // reset as a whole each time the slot is used
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkSemaphore acquireSemaphore = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE; // created signalled
    std::uint64_t serial = 0;       // of the slot's last submission
    ScreenReadback readback;
    bool readbackPending = false; // the last submission captured a screenshot not delivered yet
};

struct FrameState {
    std::uint32_t frameIndex = 0;      // the slot of the next frame
    std::uint64_t submittedSerial = 0; // frames submitted since Initialize; the frame recorded is + 1
    std::uint64_t completedSerial = 0; // highest serial known to have finished
    std::array<FrameSlot, FrameSlotCount> slots{};
    VkCommandPool warmUpCommandPool = VK_NULL_HANDLE;
    VkCommandBuffer warmUpCommandBuffer = VK_NULL_HANDLE;
    VkFence warmUpFence = VK_NULL_HANDLE; // created unsignalled
    SceneFrame scene;
    UIFrame ui;
};
FrameState& Frames();

// The slots' command pools, buffers, semaphores and signalled fences, then the warm-up objects. A
// failure leaves what was made for DestroyFrameObjects.
bool CreateFrameObjects(DeviceContext& context);
// Every slot (delivering a pending screenshot first when deliver is set) and the warm-up objects; the
// counters, scene frame and UI frame back to empty.
void DestroyFrameObjects(DeviceContext& context, bool deliver);

// One frame. True when it was presented or skipped for a reason the caller handles (window not
// presentable, stale swapchain, timeouts, out-of-date or lost surface: the rebuild flags say which);
// false when a Vulkan call or a pass failed.
bool RenderFrame(bool vsync, const Movies::MovieFrame* movie, const UIFrameBuilder& fillUi,
                 const SceneFrameBuilder& fillScene);

// Records uploads of queued warm-up work into the command buffer until the queue is empty (false) or
// the budget (ns; 0 no limit) is spent (true: work remains).
bool WarmUpStep(VkCommandBuffer commands, std::uint64_t serial, std::uint64_t budgetNs);
// One warm-up slice on the warm-up command buffer: reset, begin, WarmUpStep, end, submit alone with the
// warm-up fence, wait and reset the fence. WarmUpStep's result; false without a device or command
// buffer, or when a call fails (its line logged).
bool WarmUpSlice(std::uint64_t budgetNs);

} // namespace Engine::Render::Vulkan
