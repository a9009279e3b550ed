// Counting the pixels of a rectangle of a picture that pass a test, for the checks of drawn pictures.
#pragma once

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

} // namespace Karnwick::Testing
