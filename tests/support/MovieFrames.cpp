/*
 * Fills a pixel buffer row by row from a colour callback and returns it together with a movie
 * frame that points into it.
 */
#include "support/MovieFrames.h"

namespace Karnwick::Testing {

TestMovieFrame MakeMovieFrame(std::uint32_t width, std::uint32_t height, std::uint64_t serial,
                              const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour,
                              float pixelAspect) {
    TestMovieFrame movie;
    // Widening width first makes the whole product a size_t instead of a 32-bit value that could
    // wrap.
    movie.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t argb = colour(x, y);
            std::uint8_t* p = &movie.pixels[(std::size_t{y} * width + x) * 4];
            // The lowest byte goes first: 0xFF102030 is stored as 30 20 10 FF.
            p[0] = static_cast<std::uint8_t>(argb);
            p[1] = static_cast<std::uint8_t>(argb >> 8);
            p[2] = static_cast<std::uint8_t>(argb >> 16);
            p[3] = static_cast<std::uint8_t>(argb >> 24);
        }
    // The vector's buffer moves with the record, so the pointer stays valid after the return.
    movie.frame = {movie.pixels.data(), width, height, serial, pixelAspect};
    return movie;
}

} // namespace Karnwick::Testing
