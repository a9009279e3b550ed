// Pictures that tests draw for a person to look at (point plots, paths): an RGB canvas written as PNG into
// the test-image folder, $KARNWICK_TEST_IMAGES or else "karnwick-test-images" under the system's
// temporary folder. Nothing reads them back; a test checks values, the image only shows them.
//
//   TestImage image{256, 128};
//   image.Plot(10, 20, 0xFF8000);
//   image.Save("particle-shapes.png");
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

class TestImage {
public:
    // A canvas filled with the background colour (0xRRGGBB).
    TestImage(int width, int height, std::uint32_t background = 0x000000);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Sets one pixel; outside the canvas does nothing.
    void Plot(int x, int y, std::uint32_t rgb);
    // A one-pixel frame around a rectangle (panels of a plot).
    void Frame(int x0, int y0, int x1, int y1, std::uint32_t rgb);
    std::uint32_t At(int x, int y) const;

    // The PNG file's bytes (8-bit RGB, uncompressed deflate blocks).
    std::vector<std::uint8_t> EncodePng() const;
    // Writes the PNG into the test-image folder and returns its path.
    std::filesystem::path Save(std::string_view name) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

std::filesystem::path TestImageFolder();

} // namespace Karnwick::Testing
