/*
 * Converts a screenshot's four-byte pixels to packed colours with alpha forced to 0xFF, and
 * compares colours with a tolerance.
 */
#include "support/ScreenshotPixels.h"

#include <cstdlib>

namespace Karnwick::Testing {

std::vector<std::uint32_t> ScreenshotPixels(const Engine::Render::ScreenshotImage& image) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image.pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Rows are pitch bytes apart, which may exceed width * 4. With width 2 and pitch 16, pixel
        // 3 is row 1, column 1, at byte 20.
        const std::uint8_t* p = bytes + (i / image.width) * image.pitch + (i % image.width) * 4;
        const bool bgra = image.pixelFormat == 0;
        const std::uint32_t red = bgra ? p[2] : p[0];
        const std::uint32_t blue = bgra ? p[0] : p[2];
        pixels[i] = 0xFF000000u | red << 16 | std::uint32_t{p[1]} << 8 | blue;
    }
    return pixels;
}

// Alpha is compared as well: at tolerance 1, 0xFF7F8081 matches 0xFF808080, but 0xFE808080 fails
// at tolerance 0.
bool ColourNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return false;
    }
    return true;
}

} // namespace Karnwick::Testing
