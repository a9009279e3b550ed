// Decoded movie pictures for the renderers' tests: BGRA pixels held by the record, with the movie frame
// that points at them.
#pragma once

#include "movies/MovieFrame.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Karnwick::Testing {

struct TestMovieFrame {
    std::vector<std::uint8_t> pixels; // B, G, R, A per pixel, rows tightly packed
    Engine::Movies::MovieFrame frame;
};

// Every pixel from colour(x, y) as 0xAARRGGBB. The frame points into the record's own pixels (a copy's
// frame would still point at the original's): keep the returned record and use it in place.
TestMovieFrame MakeMovieFrame(std::uint32_t width, std::uint32_t height, std::uint64_t serial,
                              const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour,
                              float pixelAspect = 1.0f);

} // namespace Karnwick::Testing
