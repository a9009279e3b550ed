// The movie player's current decoded image, as the renderers draw it.
#pragma once

#include <cstdint>

namespace Engine::Movies {

struct MovieImage {
    // Rows of 32-bit pixels in A8R8G8B8 byte order, row stride width x 4; null while there is no image.
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Changes with every newly decoded image.
    std::uintptr_t frameIdentity = 0;
    // The width of one pixel relative to its height.
    float aspect = 1.0f;
};

// Filled by the movie driver; no image until the movie decoder exists.
MovieImage& CurrentMovieImage();

} // namespace Engine::Movies
