// Pictures that tests draw or read back, for a person to look at: an RGBA canvas with points and lines,
// written as a PNG (Debian's stb_image_write) into the build folder's "test-images" folder (next to the
// test program's own folder), which CI keeps.
//
//   TestImage image(256, 256);
//   image.Line(0, 0, 255, 255, 0xFFFFFFFF);           // 0xAARRGGBB
//   image.Write("pinch-grid");                        // <build>/test-images/pinch-grid.png
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class TestImage {
public:
    TestImage(std::uint32_t width, std::uint32_t height, std::uint32_t background = 0xFF000000u);
    // An image of width x height 0xAARRGGBB values, rows top first.
    TestImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> pixels);

    // Points outside the canvas are left out.
    void Plot(int x, int y, std::uint32_t argb);
    void Line(float x0, float y0, float x1, float y1, std::uint32_t argb);

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    // The colour at a point inside the canvas.
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const;
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

    // Writes the PNG and returns its path; throws std::runtime_error when it cannot be written.
    std::filesystem::path Write(const std::string& name) const;
    // <build folder>/test-images.
    static std::filesystem::path Folder();

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint32_t> pixels_; // 0xAARRGGBB, row by row from the top
};

} // namespace Karnwick::Testing
