#include "render/PulsingOverlay.h"

#include "core/math/Conversions.h"

#include <cmath>

namespace Engine::Render {

std::int64_t PulsingOverlay::SetParameter(int kind, float value) {
    switch (kind) {
    case 0: {
        const std::uint32_t packed = Math::TruncateToUInt32(value);
        for (int i = 0; i < 4; ++i)
            colour[i] = static_cast<std::uint8_t>(packed >> (8 * i));
        return (packed >> 16) & 0xFFu;
    }
    case 1: {
        if (!Math::FitsInt64(value)) {
            active = 1;
            slot = 0;
            fadeLevel = 0.0f;
            return 0;
        }
        const std::int64_t t = Math::TruncateToInt64(value);
        if (static_cast<std::int32_t>(t) >= 0) {
            active = 1;
            slot = static_cast<std::int32_t>(t);
            fadeLevel = 0.0f;
        }
        return t;
    }
    case 2:
        fadeSpeed = std::isnan(value) ? 0.0f : 255.0f / value;
        colour[3] = fadeSpeed < 0.0f ? 0xFF : 0;
        return colour[3];
    default:
        return 0;
    }
}

// Until the renderer front end draws the overlay, it has nothing to show.
PulsingOverlay::Output PulsingOverlay::Advance(std::int64_t) {
    return {};
}

} // namespace Engine::Render
