// Draws whole Vulkan frames for GPU tests and reads them back through the F12 capture: while it lives
// it is the screenshot receiver (the previous one put back at the end) and keeps the delivered pixels as
// 0xAARRGGBB, rows top first.
#pragma once

#include "core/UIFrame.h"
#include "render/SceneFrame.h"
#include "render/Screenshot.h"

#include <cstdint>
#include <vector>

namespace Engine::Movies {
struct MovieFrame;
}

namespace Karnwick::Testing {

class VulkanFrameCapture {
public:
    VulkanFrameCapture();
    ~VulkanFrameCapture();
    VulkanFrameCapture(const VulkanFrameCapture&) = delete;
    VulkanFrameCapture& operator=(const VulkanFrameCapture&) = delete;

    // Draws the frame with a capture request, waits for the device and draws the same frame again,
    // which delivers the capture. False (with a test failure) when a frame fails or nothing came.
    bool Capture(const Engine::Render::UIFrameBuilder& ui, const Engine::Movies::MovieFrame* movie,
                 const Engine::Render::SceneFrameBuilder& scene);
    // One frame without a capture, finished on the device before returning.
    bool Draw(const Engine::Render::UIFrameBuilder& ui, const Engine::Movies::MovieFrame* movie,
              const Engine::Render::SceneFrameBuilder& scene);

    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels_[y * width_ + x]; }

private:
    static void Receive(const Engine::Render::ScreenshotImage& image);

    std::vector<std::uint32_t> pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
};

} // namespace Karnwick::Testing
