// One level (f32 dB) with a fade towards a target along a fade curve: the part layer levels and the other
// level fades of the request scheduler.
#pragma once

#include <cstdint>
#include <memory>

namespace Engine::Audio::Themes {
struct ThemePlayback;
}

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

    // A linked fade follows a theme playback: it runs while that owner lives and has an input, and falls
    // back to 0 dB (everything reset, the link dropped) once it does not.
    std::weak_ptr<const Themes::ThemePlayback> owner;

    void AdvanceLinked(double seconds);
    Status QueryLinked() const;
    void Link(const std::shared_ptr<const Themes::ThemePlayback>& newOwner, float level, const FadeSpec& fade);
};

} // namespace Engine::Audio::Requests
