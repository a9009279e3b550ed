// The timed colour envelope of the screen-overlay nodes: a full-screen colour blending between two colours
// (mode 1, type 11), a full-screen fade (mode 2, type 25), the iris (mode 3, type 15) and the viewfinder
// frame (mode 4, type 14, whose parameters are kept here and stepped by the frame update).
#pragma once

#include <cstdint>

namespace vur::ziz {

struct NodeEnvelope {
    std::int32_t mode = 0; // 0 none
    std::uint32_t colour = 0;
    std::uint32_t colour2 = 0;
    float times[5] = {};
    float elapsed = 0.0f;
    float rate = 0.055f;
    std::uint32_t outColour = 0;
    float outFraction = 0.0f;
    float outRect[4] = {};
    float outRectFraction = 0.0f;
    std::uint32_t outColour2 = 0;
    float outExtra[5] = {};
    std::uint8_t outHasExtra = 0;
    std::uint8_t outValid = 0;
    std::uint8_t changed = 0;
    // Mode 4.
    float rect[4] = {};
    std::int32_t rectMode = 0;
    float extraValues[5] = {};
    std::uint8_t useExtra = 0;
    std::uint8_t delayed = 0;
    std::uint8_t countdown = 0;
    float delay = 0.0f;
    float duration = 0.0f;
    float total = 0.0f;

    struct Alpha {
        std::uint8_t value = 0;
        bool valid = false;
    };

    // Resets every field for a mode and publishes its first output.
    static void Init(NodeEnvelope& e, std::int32_t mode);
    // A parameter by code (0 for a code the mode does not have).
    static float Get(const NodeEnvelope& e, std::int32_t code);
    static void SetFloat(NodeEnvelope& e, std::int32_t code, float value);
    static void SetInt(NodeEnvelope& e, std::int32_t code, std::int32_t value);
    // Publishes a fade's output for time 0 while it has not started.
    static void Refresh(NodeEnvelope& e);
    // Drops the hold of a black fade that starts at full cover, keeping what is left of it.
    static void SkipHold(NodeEnvelope& e);
    // Advances modes 1 to 3 by dt; false once the envelope has finished or cannot run.
    static bool Step(NodeEnvelope& e, float dt);
};

// The fade's alpha at time t.
NodeEnvelope::Alpha FadeAlpha(float t, float fadeIn, float hold, float fadeOut);
// A viewfinder-frame parameter by code; 0 for a code it does not have.
float FrameParameter(const NodeEnvelope& e, std::int32_t code);

} // namespace vur::ziz
