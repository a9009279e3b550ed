// The fast sine and cosine: exact at their anchors, close to the library functions, periodic, and the
// same values as the paired SinCos.
#include "core/math/FastTrig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Engine::Math::FastCos;
using Engine::Math::FastSin;
using Engine::Math::SinCos;

TEST(FastTrig, AnchorsAndTolerances) {
    EXPECT_EQ(FastSin(0.0f), 0.0f);
    EXPECT_EQ(FastCos(0.0f), 1.0f);
    EXPECT_NEAR(FastSin(1.5707964f), 1.0f, 1e-6f);
    EXPECT_NEAR(FastCos(3.1415927f), -1.0f, 1e-6f);
    EXPECT_NEAR(FastSin(-1.5707964f), -1.0f, 1e-6f);
    EXPECT_TRUE(std::signbit(FastSin(-0.0f))) << "-0 reduces by zero turns and keeps its sign";
}

TEST(FastTrig, MatchesSinCosBitForBitAndRepeatsEveryTurn) {
    for (int i = -40000; i <= 40000; ++i) {
        const float x = static_cast<float>(i) * 0.0731f;
        float s = 0, c = 0;
        SinCos(s, c, x);
        ASSERT_EQ(FastSin(x), s) << x;
        ASSERT_EQ(FastCos(x), c) << x;
        ASSERT_NEAR(FastSin(x), std::sin(static_cast<double>(x)), 1e-6 + 1e-7 * std::fabs(x)) << x;
    }
    for (const float x : {0.3f, -1.2f, 2.9f, 1000.5f, -2999.0f}) {
        const float turned = x + 6.2831855f;
        EXPECT_NEAR(FastSin(turned), FastSin(x), 1e-6f + 4e-7f * std::fabs(x)) << x;
        EXPECT_NEAR(FastCos(turned), FastCos(x), 1e-6f + 4e-7f * std::fabs(x)) << x;
    }
}

TEST(FastTrig, AnAngleBeyondAQuarterTurnGivesTheValuesOfItsReflectionAboutPi) {
    // Angles already within -pi..pi reduce by zero turns; past +-pi/2 they fold to +-pi - y and the cosine
    // changes sign, bit for bit the values at the reflected angle.
    for (int i = -4300; i <= 4300; ++i) {
        const float y = static_cast<float>(i) * 0.00073f;
        if (std::fabs(y) <= 1.5707964f)
            continue;
        const float reflected = (y > 0.0f ? 3.1415927f : -3.1415927f) - y;
        ASSERT_EQ(FastSin(y), FastSin(reflected)) << y;
        ASSERT_EQ(FastCos(y), -FastCos(reflected)) << y;
    }
}

TEST(FastTrig, ManySinesAreTheSinesOneAtATimeBitForBit) {
    // Ordinary angles of both signs, -0, the folds' edges, angles too large for the
    // turn count, infinities and NaN; not a multiple of four, so a tail is taken one at a time too.
    std::vector<float> angles;
    for (int i = -3000; i <= 3000; ++i)
        angles.push_back(static_cast<float>(i) * 0.01731f);
    for (const float x : {-0.0f, 1.5707964f, -1.5707964f, 1.5707965f, 3.1415927f, 1e10f, -3e9f, 3e38f,
                          INFINITY, -INFINITY, NAN})
        angles.push_back(x);
    angles.push_back(2.0f);
    ASSERT_NE(angles.size() % 4, 0u);
    std::vector<float> sines(angles.size(), 7.0f);
    Engine::Math::FastSinMany(angles.data(), sines.data(), angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(sines[i]), std::bit_cast<std::uint32_t>(FastSin(angles[i])))
            << angles[i];
    Engine::Math::FastSinMany(angles.data(), angles.data(), angles.size());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(angles[5]), std::bit_cast<std::uint32_t>(sines[5])) << "in place";
}

} // namespace
