/*
 * Finds the largest size at which a picture fits a target without distortion, calculating in
 * doubles and narrowing only the result to float.
 */
#include "movies/MovieFrame.h"

#include <algorithm>
#include <cmath>

namespace Engine::Movies {

std::pair<float, float> MovieFrame::FitToExtent(std::uint32_t targetWidth, std::uint32_t targetHeight) const {
    const double displayWidth = static_cast<double>(pixelAspect) * width;
    if (width == 0 || height == 0 || !std::isfinite(displayWidth) || displayWidth <= 0.0)
        return {0.0f, 0.0f};
    // The tighter axis decides: 640 by 480 with square pixels in 1920 by 1080 gives min(2.25, 3),
    // so 1440 by 1080.
    const double scale = std::min(static_cast<double>(targetHeight) / height, targetWidth / displayWidth);
    return {static_cast<float>(scale * displayWidth), static_cast<float>(scale * height)};
}

} // namespace Engine::Movies
