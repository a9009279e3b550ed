// The flutter of many particles at once on every vector width the processor has, against the one-particle
// flutter worked out lane by lane in plain floats: the angle wrapped to whole periods, its fast sine, the
// factor and sign flip the force's z takes (apart, and as one multiplier) and the amplitude.
#include "fx/particles/FlutterLanes.h"

#include "core/math/FastTrig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

namespace P = Engine::FX::Particles;

std::uint32_t Bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

struct Expected {
    bool valid;
    float sine, factor, flip, amplitude;
};

// One particle's flutter from the rules, in plain single-precision floats.
Expected OneParticle(float time, float period, float fraction, float low, float span) {
    Expected e{period > 0.0f && std::isfinite(period) && std::isfinite(time), 0.0f, 0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    if (e.valid) {
        const float wrapped = time - std::trunc(time / period) * period;
        angle = wrapped / period * 6.2831855f;
    }
    e.sine = Engine::Math::FastSin(angle);
    e.factor = (e.sine >= 0.0f ? 1.0f : -1.0f) - e.sine;
    e.flip = (e.sine > -0.65f && e.sine < 0.0f) || e.sine > 0.65f ? -0.0f : 0.0f;
    e.amplitude = (low + span * fraction) * e.sine;
    return e;
}

TEST(FlutterLanes, EveryWidthGivesEachLaneTheBitsOfOneParticle) {
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const float times[] = {0.0f, -0.0f, 0.37f, -3.0f,  1e-40f, 1e30f,     NAN,  Inf,
                           -Inf, 0.75f, 1e7f,  1.4e7f, -0.2f,  12345.67f, 9.9f, 3.0e9f};
    const float periods[] = {0.5f, 1.5f, 0.0f, -1.0f, Inf, NAN, 1e-45f, 0.9285714f, 1e-30f};
    constexpr std::uint32_t TimeCount = sizeof times / sizeof times[0];
    constexpr std::uint32_t Combinations = TimeCount * (sizeof periods / sizeof periods[0]);
    using WorkOut = void (*)(P::FlutterLanes&, std::uint32_t);
    const struct {
        std::uint32_t width;
        WorkOut workOut;
    } widths[] = {
        {4, P::WorkOutFlutterByFour}, {8, P::WorkOutFlutterByEight}, {16, P::WorkOutFlutterBySixteen}};
    for (const auto& w : widths) {
        if (!P::FlutterWidthSupported(w.width))
            continue;
        // Every count of whole fours, so each width's tails are taken too.
        for (std::uint32_t n = 4; n <= P::FlutterLanes::Capacity; n += 4)
            for (std::uint32_t first = 0; first < Combinations; first += n) {
                SCOPED_TRACE(testing::Message() << w.width << " lanes, " << n << " from " << first);
                P::FlutterLanes l;
                l.amplitudeLow = 0.05f;
                l.amplitudeSpan = 0.25f;
                for (std::uint32_t k = 0; k < n; ++k) {
                    const std::uint32_t c = (first + k) % Combinations;
                    l.time[k] = times[c % TimeCount];
                    l.period[k] = periods[c / TimeCount];
                    l.fraction[k] = static_cast<float>(c % 256) / 255.0f;
                    l.now[k] = c % 3 != 0 ? ~0u : 0u;
                }
                w.workOut(l, n);
                for (std::uint32_t k = 0; k < n; ++k) {
                    const std::uint32_t c = (first + k) % Combinations;
                    SCOPED_TRACE(testing::Message() << "time " << l.time[k] << ", period " << l.period[k]);
                    const Expected e = OneParticle(l.time[k], l.period[k], l.fraction[k], 0.05f, 0.25f);
                    EXPECT_EQ(l.valid[k], e.valid ? ~0u : 0u);
                    EXPECT_EQ(l.now[k], e.valid && c % 3 != 0 ? ~0u : 0u);
                    EXPECT_EQ(Bits(l.sines[k]), Bits(e.sine));
                    EXPECT_EQ(Bits(l.factor[k]), Bits(e.factor));
                    EXPECT_EQ(Bits(l.flip[k]), Bits(e.flip));
                    // A finite z's link: the factor negated where the flip turns z, on the particles that
                    // flutter now; 1 on the others.
                    const bool now = e.valid && c % 3 != 0;
                    const float link = !now ? 1.0f : std::signbit(e.flip) ? -e.factor : e.factor;
                    EXPECT_EQ(Bits(l.link[k]), Bits(link));
                    EXPECT_EQ(Bits(l.amplitude[k]), Bits(e.amplitude));
                }
            }
    }
}

TEST(FlutterLanes, TheChosenWidthFallsBackToTheWidestSupported) {
    const std::uint32_t saved = P::FlutterWidth();
    const std::uint32_t widest = P::FlutterWidthSupported(16) ? 16u : P::FlutterWidthSupported(8) ? 8u : 4u;
    EXPECT_TRUE(P::FlutterWidthSupported(4));
    EXPECT_FALSE(P::FlutterWidthSupported(2));
    P::ChooseFlutterWidth(4);
    EXPECT_EQ(P::FlutterWidth(), 4u);
    P::ChooseFlutterWidth(0);
    EXPECT_EQ(P::FlutterWidth(), widest);
    P::ChooseFlutterWidth(32);
    EXPECT_EQ(P::FlutterWidth(), widest);
    P::ChooseFlutterWidth(saved);
}

} // namespace
