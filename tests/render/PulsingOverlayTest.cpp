// The pulsing overlay's frame step: fade, phase and the two colours of its triangle waves.
#include "render/PulsingOverlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using Engine::Render::PulsingOverlay;

// Handed over as a float in SetParameter; below 2^24 a float holds whole numbers exactly, so no
// colour bit is lost.
constexpr std::uint32_t Rgb = 0x00AABBCC;

// The defaults describe an active overlay in slot 3 that is not fading, so a case names only what
// differs. Designated initialisers must keep the order of these members.
struct Start {
    std::uint8_t active = 1;
    std::int32_t slot = 3;
    std::uint8_t direction = 0; // colour byte 3
    float speed = 0.0f;
    float level = 0.0f;
    std::uint32_t phase = 0;
};

PulsingOverlay Make(const Start& s) {
    PulsingOverlay o;
    o.SetParameter(0, static_cast<float>(Rgb));
    o.active = s.active;
    o.slot = s.slot;
    // Written after SetParameter, so that setting the colour cannot overwrite the marker byte.
    o.colour[3] = s.direction;
    o.fadeSpeed = s.speed;
    o.fadeLevel = s.level;
    o.phase = s.phase;
    return o;
}

// The phase gains 60 per microsecond and a step is 1,000,000 of it: 16667 us gives 1000020, just
// into step 1. It wraps at 37 steps, so 36990000 + 60000 leaves 50000. The fade level moves by
// speed times the steps gained: 5 * 0.06 = 0.3, and 0.5 - 255 * 0.06 = -14.8.
TEST(PulsingOverlayTest, AdvanceGivesTheCycleColoursAndFadeState) {
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const struct Case {
        const char* name;
        Start start;
        // Microseconds, signed, because a negative elapsed time is among the inputs; at most
        // 66,000 of them count, which is 3960000 of phase.
        std::int64_t dt;
        std::uint8_t valid;
        // At step 3, A has risen from 128 by 64 to 192 and B has fallen from 256 to 213. The waves
        // peak at 256, which does not fit a byte and becomes 0, so a peak shows as alpha 0.
        std::uint8_t alphaA, alphaB;
        // After the step.
        std::uint8_t active;
        std::int32_t slot;
        float speed, level;
        std::uint32_t phase;
    } cases[] = {
        {"step 0: B's 256 wraps to alpha 0", {}, 0, 1, 128, 0, 1, 3, 0, 0, 0},
        {"step 1", {}, 16667, 1, 149, 241, 1, 3, 0, 0, 1000020},
        {"step 5", {.phase = 5000000}, 0, 1, 234, 184, 1, 3, 0, 0, 5000000},
        {"step 18", {.phase = 17000000}, 16667, 1, 0, 0, 1, 3, 0, 0, 18000020},
        {"step 30: A's 256 wraps", {.phase = 30000000}, 0, 1, 0, 170, 1, 3, 0, 0, 30000000},
        {"step 36", {.phase = 36000000}, 0, 1, 128, 0, 1, 3, 0, 0, 36000000},
        {"phase wraps after 37 steps", {.phase = 36990000}, 1000, 1, 128, 0, 1, 3, 0, 0, 50000},
        {"negative elapsed leaves the phase", {.phase = 1000000}, -1, 1, 149, 241, 1, 3, 0, 0, 1000000},
        {"100,000 us counts as 66,000", {}, 100000, 1, 192, 213, 1, 3, 0, 0, 3960000},
        {"fade in", {.speed = 5.0f}, 1000, 1, 128, 0, 1, 3, 5.0f, 0.3f, 60000},
        {"infinite speed: full at once, then still", {.speed = Inf}, 1000, 1, 128, 0, 1, 3, 0, 1.0f, 60000},
        {"full and still fading in: B is 0",
         {.speed = 10.0f, .level = 1.0f, .phase = 1000000},
         -5,
         1,
         149,
         0,
         1,
         3,
         10.0f,
         1.0f,
         1000000},
        {"faded below 0",
         {.direction = 0xFF, .speed = -255.0f, .level = 0.5f},
         1000,
         0,
         0,
         0,
         1,
         -1,
         -255.0f,
         -14.8f,
         0},
        {"falling without the fade-out marker",
         {.speed = -2.0f, .level = 1.0f},
         0,
         0,
         0,
         0,
         0,
         -1,
         0,
         1.0f,
         0},
        {"speed above -1 keeps it on", {.speed = -0.5f, .level = 1.0f}, 0, 1, 128, 0, 1, 3, -0.5f, 1.0f, 0},
        {"slot 699", {.slot = 699}, 0, 1, 128, 0, 1, 699, 0, 0, 0},
        {"slot 700", {.slot = 700}, 0, 0, 0, 0, 1, -1, 0, 0, 0},
        {"no slot still runs the phase", {.slot = -1}, 1000, 0, 0, 0, 1, -1, 0, 0, 60000},
        {"inactive", {.active = 0, .phase = 7}, 1000, 0, 0, 0, 0, 3, 0, 0, 7},
    };
    for (const Case& c : cases) {
        // Advance both returns the colours and changes the overlay, so the two are checked apart:
        // a frame can be valid and still leave a changed speed behind.
        PulsingOverlay o = Make(c.start);
        const PulsingOverlay::Output out = o.Advance(c.dt);
        EXPECT_EQ(out.valid, c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(out.slot, c.start.slot) << c.name;
            EXPECT_EQ(out.colourA, std::uint32_t{c.alphaA} << 24 | Rgb) << c.name;
            EXPECT_EQ(out.colourB, std::uint32_t{c.alphaB} << 24 | Rgb) << c.name;
        } else {
            EXPECT_EQ(out.slot, -1) << c.name;
            // The bitwise or is 0 only if both colours are 0, so one check covers the pair.
            EXPECT_EQ(out.colourA | out.colourB, 0u) << c.name;
        }
        EXPECT_EQ(o.active, c.active) << c.name;
        EXPECT_EQ(o.slot, c.slot) << c.name;
        EXPECT_FLOAT_EQ(o.fadeSpeed, c.speed) << c.name;
        EXPECT_FLOAT_EQ(o.fadeLevel, c.level) << c.name;
        EXPECT_EQ(o.phase, c.phase) << c.name;
    }
}

TEST(PulsingOverlayTest, ParametersDriveTheNextFrames) {
    PulsingOverlay o;
    // The return value is the top byte of the 24-bit colour, while the two calls below return the
    // slot and the fade direction byte.
    EXPECT_EQ(o.SetParameter(0, static_cast<float>(Rgb)), 0xAA);
    EXPECT_EQ(o.SetParameter(1, 4.0f), 4);
    EXPECT_EQ(o.SetParameter(2, 0.0f), 0) << "a fade time of 0 fades in at once";
    PulsingOverlay::Output out = o.Advance(16667);
    ASSERT_EQ(out.valid, 1);
    EXPECT_EQ(out.slot, 4);
    // 16667 us brings the phase to step 1, where B is 241. Had the overlay still been fading in at
    // full level, B would be 0.
    EXPECT_EQ(out.colourB, 241u << 24 | Rgb) << "full, but no longer fading in";
    EXPECT_EQ(o.fadeLevel, 1.0f);

    // The fade-out marker 0xFF keeps the overlay active when the level drops below 0, so the new
    // slot set next needs no reactivation.
    EXPECT_EQ(o.SetParameter(2, -1.0f), 0xFF);
    EXPECT_FALSE(o.Advance(16667).valid) << "faded out below 0";
    EXPECT_EQ(o.SetParameter(1, 700.0f), 700) << "a new slot restarts at level 0";
    EXPECT_FALSE(o.Advance(0).valid) << "slot 700 is past the table";
    // The slot was accepted when it was set and is dropped to -1 only by the advance that finds it
    // out of range.
    EXPECT_EQ(o.slot, -1);
}

} // namespace
