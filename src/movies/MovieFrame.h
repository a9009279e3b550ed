// The decoded movie picture that the renderers show on a frame that draws only the UI.
#pragma once

#include <cstdint>
#include <utility>

namespace Engine::Movies {

struct MovieFrame {
    const std::uint8_t* pixels = nullptr; // 4 bytes a pixel, B, G, R, A in memory, rows tightly packed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t serial = 0; // changes when a new picture is decoded
    float pixelAspect = 1.0f; // the width scale of one pixel

    // The picture's size fitted into the target keeping its display aspect (pixel aspect x width by
    // height); (0, 0) for an empty frame or a display width that is not finite or not above 0.
    std::pair<float, float> FitToExtent(std::uint32_t targetWidth, std::uint32_t targetHeight) const;
};

} // namespace Engine::Movies
