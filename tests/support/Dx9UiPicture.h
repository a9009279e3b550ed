// A UI frame drawn by our Direct3D 9 layer's software rasteriser without a window or a renderer: a small
// device of the frame's size, the UI draw of the renderer (DrawUIFrame) over black, read back from the
// back buffer. Tests that compare the two renderers' pictures use it beside Vulkan in the GPU entry; the
// device, its images and the layer's environment are gone when it returns.
#pragma once

#include "core/UIFrame.h"
#include "support/TestImage.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// The picture of the frame the builder fills (its width and height set to the given size).
TestImage DrawUiPictureDx9(std::uint32_t width, std::uint32_t height,
                           const Engine::Render::UIFrameBuilder& build);

// The share of pixels whose channels differ by more than `tolerance`, and the largest difference, of two
// pictures of one size.
struct PictureDifference {
    double share = 1.0;
    int largest = 255;
};
PictureDifference ComparePictures(const TestImage& a, const TestImage& b, int tolerance);

// The difference (tolerance 8) between another renderer's picture of the frame (width x height
// 0xAARRGGBB pixels, rows top first) and the software device's picture of the same frame.
PictureDifference CompareWithDx9(std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint32_t>& pixels,
                                 const Engine::Render::UIFrameBuilder& build);

} // namespace Karnwick::Testing
