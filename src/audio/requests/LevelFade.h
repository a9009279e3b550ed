// One level (f32 dB) with a fade towards a target along a fade curve: the part layer levels and the other
// level fades of the request scheduler.
#pragma once

#include <cstdint>

namespace Engine::Audio::Requests {

struct FadeSpec {
    double seconds = 0.0;
    std::uint32_t curve = 0;
};

struct LevelFade {
    struct Status {
        float current = 0.0f;
        float target = 0.0f;
        bool running = false;
    };

    float current = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    double elapsed = 0.0;
    double length = 0.0;
    std::uint32_t curve = 0;

    // Fades from the current level to the target; a zero time, or a target equal to the current level,
    // sets it at once.
    void Start(float level, const FadeSpec& fade);
    // Moves the fade on by the seconds (also known as Step).
    void Advance(double seconds);
    // Also known as Status.
    Status Query() const { return {current, target, length > elapsed}; }
};

} // namespace Engine::Audio::Requests
