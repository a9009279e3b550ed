/*
 * Runs a single level's fade: Start fixes the end points, and Advance works out the level from
 * them and the elapsed share, so level rounding does not build up from step to step.
 */
#include "audio/requests/LevelFade.h"

#include "audio/requests/Levels.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Requests {
namespace {

std::int32_t FixedLevel(float db) {
    if (!std::isfinite(db))
        return FloorLevel;
    // Clamped before the cast, which is undefined for a double outside the integer range.
    return static_cast<std::int32_t>(
        std::clamp(static_cast<double>(db) * 65536.0, -2147483648.0, 2147483647.0));
}

} // namespace

void LevelFade::Start(float level, const FadeSpec& fade) {
    start = current;
    target = level;
    elapsed = 0.0;
    length = start == target ? 0.0 : fade.seconds;
    curve = fade.curve;
    if (length == 0.0)
        current = target;
}

void LevelFade::Advance(double seconds) {
    if (!(length > elapsed) || seconds == 0.0)
        return;
    elapsed = std::min(length, elapsed + seconds);
    if (elapsed < length) {
        // Always below full progress here: 0.5 s of 2 s gives 16384.
        const auto progress = static_cast<std::int32_t>(elapsed / length * 65536.0);
        const auto shape = static_cast<std::int32_t>(std::min<std::uint32_t>(curve, 0x7FFFFFFFu));
        current =
            static_cast<float>(FadeLevel(progress, shape, FixedLevel(start), FixedLevel(target)) / 65536.0);
    } else {
        current = target;
    }
}

} // namespace Engine::Audio::Requests
