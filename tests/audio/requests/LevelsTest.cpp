/*
 * Checks the integer level arithmetic of fades against decibel formulas in floating point. Levels
 * are decibels in 16.16 fixed point, gains are fractions of 65536, and fade progress runs from 0
 * to 65536. The curve tables come first, then the conversions between level and gain in both
 * directions, then FadeLevel, which applies a curve between two levels. LevelFade comes last: it
 * keeps a fade over time in float decibels, and its halfway value is compared with FadeLevel.
 */
#include "audio/requests/Levels.h"
#include "audio/requests/LevelFade.h"
#include "audio/requests/LevelTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Engine::Audio::Requests;

namespace {

// The cast cuts toward zero. Multiples of 0.75 dB are exact, so they can be compared for equality,
// while a value such as -0.35 loses a fraction.
constexpr std::int32_t Db(double db) {
    return static_cast<std::int32_t>(db * 65536.0);
}

// Amplitude decibels, so the divisor is 20: -6 dB gives about 0.501. There is no cut-off at the
// floor here, unlike in LevelToGain.
double GainOf(std::int32_t level) {
    return std::pow(10.0, level / 65536.0 / 20.0);
}

// A curve has 128 entries, each covering 512 steps of progress. Entry 64 is therefore read at
// 32768, the halfway point.
double Entry(std::int32_t curve, std::int32_t entry) {
    return CurveLevel(entry * 512, curve);
}

} // namespace

TEST(AudioFadeCurves, CurveOneIsLinearInDecibels) {
    for (std::int32_t i = 0; i < 128; ++i)
        EXPECT_EQ(CurveLevel(i * 512, 1), Db(-95.25 + 0.75 * i)) << i;
}

TEST(AudioFadeCurves, TheSCurvesPassTheirFixedEntriesRiseAndMirrorInGain) {
    struct Fixed {
        std::int32_t entry, curve8, curve9;
    };
    // Exact integers, so a change in how the tables are computed shows up even when it is
    // inaudible. Entry 0 is -96 x 65536, the floor.
    const Fixed fixed[] = {{0, -6291456, -6291456},  {1, -3767819, -4300708}, {16, -1870761, -2230936},
                           {32, -1171083, -1363687}, {48, -704480, -773522},  {64, -387256, -385369},
                           {80, -186329, -159227},   {96, -73629, -50386},    {112, -20289, -10381},
                           {127, -697, -271}};
    for (const Fixed& f : fixed) {
        EXPECT_EQ(Entry(8, f.entry), f.curve8) << f.entry;
        EXPECT_EQ(Entry(9, f.entry), f.curve9) << f.entry;
    }
    for (const std::int32_t curve : {8, 9}) {
        // Entry 127 lies slightly below 0 dB (-697 is about -0.011 dB on curve 8), so the mirrored
        // sums are compared with its gain and not with 1.
        const double top = GainOf(CurveLevel(127 * 512, curve));
        for (std::int32_t i = 0; i < 127; ++i)
            EXPECT_LT(Entry(curve, i), Entry(curve, i + 1)) << curve << " entry " << i;
        // The gains at i and 127 - i have to add up to the gain at 127, for instance entries 32
        // and 95.
        for (std::int32_t i = 1; i < 127; ++i)
            EXPECT_NEAR(GainOf(CurveLevel(i * 512, curve)) + GainOf(CurveLevel((127 - i) * 512, curve)), top,
                        2e-5)
                << curve << " entry " << i;
    }
}

TEST(AudioFadeCurves, EveryCurveRisesToAboutZeroAndStaysInRange) {
    for (std::int32_t curve = 0; curve < CurveCount; ++curve) {
        // A curve need not end at exactly 0 dB, but it may stop at most 0.35 dB short and must not
        // go above.
        EXPECT_GT(CurveLevel(65536, curve), Db(-0.35)) << curve;
        EXPECT_LE(CurveLevel(65536, curve), 0) << curve;
        for (std::int32_t i = 0; i < 128; ++i)
            EXPECT_GE(CurveLevel(i * 512, curve), FloorLevel) << curve;
    }
    // Spot values of the formula curves.
    EXPECT_NEAR(Entry(0, 0) / 65536.0, -42.14, 0.01);
    EXPECT_NEAR(Entry(0, 64) / 65536.0, -5.89, 0.01);
    EXPECT_EQ(Entry(2, 0), FloorLevel);
    // At half progress curve 3 gives 40 log10(0.5), about -12.04 dB, so its gain is the square of
    // progress. Curve 10 gives -6.02 dB, so its gain is progress itself.
    EXPECT_NEAR(Entry(3, 64) / 65536.0, 40.0 * std::log10(0.5), 1e-4);
    EXPECT_NEAR(Entry(10, 64) / 65536.0, 20.0 * std::log10(0.5), 1e-4);
}

TEST(AudioFadeCurves, InvalidCurvesAndProgressOutsideTheFade) {
    EXPECT_EQ(CurveLevel(32768, -1), FloorLevel);
    EXPECT_EQ(CurveLevel(32768, 12), FloorLevel);
    EXPECT_EQ(CurveLevel(-5000, 1), CurveLevel(0, 1));
    EXPECT_EQ(CurveLevel(200000, 1), CurveLevel(65535, 1));
}

TEST(AudioLevelConversions, LevelToGainFollowsTheDecibelCurveAndCutsOffAtTheEnd) {
    double worst = 0.0;
    // A step of 997 is prime, so the samples fall at ever different places between the table's
    // grid points.
    for (std::int32_t level = 0; level >= FloorLevel; level -= 997) {
        const double gain = LevelToGain(level) / 65536.0;
        const double exact = GainOf(level);
        worst = std::max(worst, std::fabs(gain - exact));
    }
    EXPECT_LE(worst, 0.001);
    EXPECT_EQ(LevelToGain(0), 65536);
    // From this level down the gain is 0, so the way back cannot recover it: -95 dB returns as the
    // floor of -96.
    EXPECT_EQ(LevelToGain(Db(-92.53125)), 0);
    EXPECT_EQ(LevelToGain(Db(-95)), 0);
    EXPECT_EQ(GainToLevel(LevelToGain(Db(-95))), FloorLevel);
    EXPECT_GT(LevelToGain(Db(1)), 65536); // above 0 dB segment 0 goes on
}

TEST(AudioLevelConversions, GainToLevelInvertsWithinTheConversionError) {
    for (const std::int32_t gain : {65536, 50000, 32768, 6554, 655, 66, 7})
        EXPECT_NEAR(GainToLevel(gain) / 65536.0, 20.0 * std::log10(gain / 65536.0), 0.05) << gain;
    EXPECT_EQ(GainToLevel(0), FloorLevel);
    EXPECT_EQ(GainToLevel(-5), FloorLevel);
    // Gains above 65536 count as 65536, so levels above 0 dB do not survive the way through gain
    // and back.
    EXPECT_EQ(GainToLevel(200000), GainToLevel(65536));
    // Stops at -60 dB because gains are whole numbers: near 65 one step is already about 0.13 dB,
    // close to the tolerance of 0.2.
    for (std::int32_t level = 0; level > Db(-60); level -= 12345)
        EXPECT_NEAR(GainToLevel(LevelToGain(level)) / 65536.0, level / 65536.0, 0.2) << level;
}

TEST(AudioLevelConversions, GainToLevelPicksTheSegmentOfEveryGain) {
    // The segment by a plain search: the last grid point above the gain x 100.
    std::size_t mismatches = 0;
    for (std::int32_t gain = 0; gain <= UnitGain; ++gain) {
        const std::int64_t y = std::int64_t{gain} * 100;
        std::size_t above = 0;
        // The grid falls with the index and holds gains times 100, hence the scaled y. If no point
        // lies above y, segment 0 is used.
        while (above < GainGrid.size() && GainGrid[above] > y)
            ++above;
        const std::size_t k = above == 0 ? 0 : above - 1;
        const std::int64_t level = GainToLevelSlopes[k] * y / 65536 + GainToLevelIntercepts[k];
        // Mismatches are counted and checked once, so a wrong segment does not print thousands of
        // failures.
        mismatches += GainToLevel(gain) != std::max<std::int64_t>(level, FloorLevel) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(AudioFadeLevel, Cases) {
    struct Case {
        const char* name;
        std::int32_t progress, curve, from, to;
        double expected, tolerance; // dB
    };
    // An invalid curve acts as a curve at the floor: going up the from level remains, going down
    // the to level is reached at once. Equal levels are returned exactly, whatever the curve.
    // Halfway on curve 1 is entry 64, -95.25 + 48 = -47.25 dB.
    const Case cases[] = {
        {"equal levels", 12345, 7, Db(-12), Db(-12), -12.0, 0.0},
        {"equal levels, invalid curve", 0, 40, Db(-3), Db(-3), -3.0, 0.0},
        {"up on curve 1 halfway", 32768, 1, FloorLevel, 0, -47.25, 0.1},
        {"down at the start keeps the from level", 0, 1, Db(-6), Db(-30), -6.0, 0.1},
        {"down at the end reaches the to level", 65536, 1, Db(-6), Db(-30), -30.0, 0.3},
        {"up at the end", 65536, 3, Db(-40), Db(-2), -2.0, 0.2},
        {"progress below 0 counts as 0", -100, 1, Db(-6), Db(-30), -6.0, 0.1},
        {"progress past the end counts as the end", 90000, 3, Db(-40), Db(-2), -2.0, 0.2},
        {"curve 12 going up keeps the from level", 40000, 12, Db(-20), Db(-3), -20.0, 0.2},
        {"curve -1 going up keeps the from level", 65536, -1, Db(-20), Db(-3), -20.0, 0.2},
        {"curve 12 going down gives the to level", 0, 12, Db(-3), Db(-20), -20.0, 0.2},
        {"floored", 0, 0, FloorLevel, Db(-93), -96.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FadeLevel(c.progress, c.curve, c.from, c.to) / 65536.0, c.expected, c.tolerance)
            << c.name;
}

TEST(AudioLevelFade, StartsAdvancesAndEnds) {
    LevelFade fade;
    fade.Start(-12.0f, {0.0, 1});
    EXPECT_EQ(fade.current, -12.0f) << "a zero time sets the level at once";
    EXPECT_FALSE(fade.Query().running);

    fade.Start(-12.0f, {2.0, 1});
    EXPECT_FALSE(fade.Query().running) << "the same level sets at once";

    fade.Start(0.0f, {1.0, 3});
    EXPECT_TRUE(fade.Query().running);
    EXPECT_EQ(fade.Query().target, 0.0f);
    fade.Advance(0.0);
    EXPECT_EQ(fade.current, -12.0f) << "no time, no change";
    // Half of the one-second fade is a progress of 32768, the value given to FadeLevel below.
    fade.Advance(0.5);
    const float halfway = fade.current;
    EXPECT_GT(halfway, -12.0f);
    EXPECT_LT(halfway, 0.0f);
    EXPECT_NEAR(halfway, FadeLevel(32768, 3, Db(-12), 0) / 65536.0, 1e-4);
    // Overshoots the end on purpose. The level has to land exactly on the target, not on the
    // curve's last entry, and elapsed stops at the fade time of 1.0 instead of 5.5.
    fade.Advance(5.0);
    EXPECT_EQ(fade.current, 0.0f);
    EXPECT_FALSE(fade.Query().running);
    EXPECT_EQ(fade.elapsed, 1.0);
}
