/*
 * Reads drawn frames back through the screenshot path. Capture raises the request flag and draws
 * twice: the first frame takes up the request, and the second leads to Receive, which converts the
 * image into the pixels of the active capture. The receiver and the request flag are global, so
 * the constructor and destructor install and restore them.
 */
#include "support/VulkanFrameCapture.h"

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {
namespace {

// Receive is static and finds its object through this pointer. It holds one capture at a time, and
// a destructor sets it to null, not to an earlier capture.
VulkanFrameCapture* active = nullptr;

} // namespace

VulkanFrameCapture::VulkanFrameCapture() {
    previous_ = Engine::Render::SetScreenshotReceiver(Receive);
    active = this;
}

VulkanFrameCapture::~VulkanFrameCapture() {
    // Withdraws a request that no frame took up, for example after a failed draw, so that it does
    // not carry over to later frames.
    Engine::Render::ScreenshotRequested() = false;
    Engine::Render::SetScreenshotReceiver(previous_);
    active = nullptr;
}

void VulkanFrameCapture::Receive(const Engine::Render::ScreenshotImage& image) {
    if (!active)
        return;
    active->width_ = image.width;
    active->height_ = image.height;
    active->pixels_.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image.pixels);
    // Format 0 has blue in the first byte; any other value is read as red first.
    const bool bgra = image.pixelFormat == 0;
    for (std::size_t i = 0; i < active->pixels_.size(); ++i) {
        // Rows are pitch bytes apart, which may be more than width * 4. With width 4, pixel 6 is
        // row 1, column 2, at pitch + 8. An image of width 0 has no pixels, so the division is not
        // reached.
        const std::uint8_t* p = bytes + (i / image.width) * image.pitch + (i % image.width) * 4;
        const std::uint32_t red = bgra ? p[2] : p[0];
        const std::uint32_t blue = bgra ? p[0] : p[2];
        active->pixels_[i] = std::uint32_t{p[3]} << 24 | red << 16 | std::uint32_t{p[1]} << 8 | blue;
    }
}

bool VulkanFrameCapture::Draw(const Engine::Render::UIFrameBuilder& ui,
                              const Engine::Movies::MovieFrame* movie,
                              const Engine::Render::SceneFrameBuilder& scene) {
    namespace vk = Engine::Render::Vulkan;
    const bool drawn = vk::RenderFrame(true, movie, ui, scene);
    EXPECT_TRUE(drawn);
    // Waiting for the idle device means this frame's work is finished before the next frame looks
    // for its result.
    EXPECT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    return drawn;
}

bool VulkanFrameCapture::Capture(const Engine::Render::UIFrameBuilder& ui,
                                 const Engine::Movies::MovieFrame* movie,
                                 const Engine::Render::SceneFrameBuilder& scene) {
    // Emptied first, so that pixels found at the end come from this call and not from an earlier
    // capture.
    pixels_.clear();
    Engine::Render::ScreenshotRequested() = true;
    if (!Draw(ui, movie, scene))
        return false;
    EXPECT_FALSE(Engine::Render::ScreenshotRequested());
    // The next frame polls the fence and delivers.
    if (!Draw(ui, movie, scene))
        return false;
    EXPECT_FALSE(pixels_.empty()) << "no capture was delivered";
    return !pixels_.empty();
}

} // namespace Karnwick::Testing
