// The screen texts' global state beside their slots (one record, main thread only).
#pragma once

#include <cstdint>

namespace Engine::Text::ScreenText {

struct ScreenTextState {
    float opacity = 1.0f;
    float shiftX = 0.0f; // screen fractions
    float shiftY = 0.0f;
    std::int32_t frameOffset = 0;
    bool suspended = false;
    double suspendedAt = 0.0;
};

ScreenTextState& State();

} // namespace Engine::Text::ScreenText
