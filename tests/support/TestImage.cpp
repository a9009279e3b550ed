/*
 * Holds a picture as one 32-bit value per pixel, alpha in the top byte, then red, green and blue,
 * stored row by row. Plot and Line draw into it, At reads a pixel back, and Write converts the
 * pixels to RGBA bytes and has stb_image_write save them as a PNG. Drawing outside the picture is
 * ignored, whereas reading outside it throws.
 */
#include "support/TestImage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

// The library's own code is compiled here without the engine's warnings (Clang's; GCC already keeps quiet
// about a system header's code).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace Karnwick::Testing {

TestImage::TestImage(std::uint32_t width, std::uint32_t height, std::uint32_t background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, background) {}

TestImage::TestImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    if (pixels_.size() != static_cast<std::size_t>(width) * height)
        throw std::invalid_argument("test image: the pixels do not fill the image");
}

void TestImage::Plot(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width_ || static_cast<std::uint32_t>(y) >= height_)
        return;
    // Widened before multiplying, so a large picture's index does not wrap at 32 bits.
    pixels_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)] = argb;
}

void TestImage::Line(float x0, float y0, float x1, float y1, std::uint32_t argb) {
    // Infinity and NaN cannot be rounded to a pixel position.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    // One step per pixel along the longer axis leaves no gaps, and the minimum of 1 keeps a single
    // point from dividing by zero. From (0, 0) to (3, 1) there are 3 steps, plotting (0, 0), (1,
    // 0), (2, 1) and (3, 1).
    const float steps = std::ceil(std::max({std::fabs(x1 - x0), std::fabs(y1 - y0), 1.0f}));
    // Bounds the loop; a longer line is dropped whole, not clipped.
    if (steps > 65536.0f)
        return;
    for (float i = 0; i <= steps; ++i) {
        const float t = i / steps;
        Plot(static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
             static_cast<int>(std::lround(y0 + (y1 - y0) * t)), argb);
    }
}

std::uint32_t TestImage::At(std::uint32_t x, std::uint32_t y) const {
    if (x >= width_ || y >= height_)
        throw std::out_of_range("test image: the point lies outside the image");
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

std::filesystem::path TestImage::Folder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::runtime_error("test image: the test program's path is unknown");
    // Drops the program's name and then its folder: /build/bin/tests gives /build/test-images.
    return program.parent_path().parent_path() / "test-images";
}

std::filesystem::path TestImage::Write(const std::string& name) const {
    const std::filesystem::path folder = Folder();
    std::error_code error;
    // An error here is not reported at once: without the folder the PNG write below fails and
    // throws.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / (name + ".png");
    std::vector<std::uint8_t> rgba(pixels_.size() * 4);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const std::uint32_t p = pixels_[i];
        // 0x80FF4000 becomes the bytes 255, 64, 0, 128.
        rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    if (!stbi_write_png(path.c_str(), static_cast<int>(width_), static_cast<int>(height_), 4, rgba.data(),
                        static_cast<int>(width_) * 4))
        throw std::runtime_error("test image: cannot write " + path.string());
    return path;
}

} // namespace Karnwick::Testing
