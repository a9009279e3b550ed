// Counting the pixels of a rectangle of a picture that pass a test, for the checks of drawn pictures, and
// the pixel tests they share.
#pragma once

#include "support/TestImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Karnwick::Testing {

// The pixels of columns [left, right) and rows [top, bottom) of a width x height picture, cut to the
// picture, for which test(pixel(x, y)) holds. The edges start at the column or row that holds them
// (left and top truncated, right and bottom rounded up).
template <typename Pixel, typename Test>
int CountPixels(std::uint32_t width, std::uint32_t height, float left, float right, float top, float bottom,
                Pixel&& pixel, Test&& test) {
    const int x0 = std::max(0, static_cast<int>(left));
    const int x1 = std::min(static_cast<int>(width), static_cast<int>(std::ceil(right)));
    const int y0 = std::max(0, static_cast<int>(top));
    const int y1 = std::min(static_cast<int>(height), static_cast<int>(std::ceil(bottom)));
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += test(pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))) ? 1 : 0;
    return count;
}

// The pixels of a picture in columns [left, right) and rows [top, bottom) for which test(pixel) holds.
template <typename Test>
int CountPixels(const TestImage& picture, int left, int right, int top, int bottom, Test&& test) {
    return CountPixels(
        picture.Width(), picture.Height(), static_cast<float>(left), static_cast<float>(right),
        static_cast<float>(top), static_cast<float>(bottom),
        [&picture](std::uint32_t x, std::uint32_t y) { return picture.At(x, y); }, test);
}

// A colour channel of a 0xAARRGGBB pixel: shift 16 red, 8 green, 0 blue.
inline int ColourChannel(std::uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

// A pixel test: the colour channel at shift stands at least 100 above each of the other two.
inline auto ChannelDominates(int shift) {
    return [shift](std::uint32_t argb) {
        for (int other = 0; other < 24; other += 8)
            if (other != shift && ColourChannel(argb, shift) < ColourChannel(argb, other) + 100)
                return false;
        return true;
    };
}

} // namespace Karnwick::Testing
