// The fast sine and cosine: exact at their anchors, close to the library functions, periodic, and the
// same values as the paired SinCos.
#include "core/math/FastTrig.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
