#include "core/math/Conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// TruncFloat gives std::trunc's bits for every kind of float: fractions of both signs (a zero keeps its
// sign), whole values at and past 2^23, the largest floats, the infinities and NaN.
TEST(ConversionsTest, TruncFloatMatchesTheLibraryTruncationBitForBit) {
    const float values[] = {0.0f,      -0.0f,      0.3f,       -0.3f,      2.7f,      -2.7f,
                            8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1.0e10f, -3.4e38f,
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity(), 2147483648.0f, -2147483904.0f};
    for (const float v : values)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(Engine::Math::TruncFloat(v)), std::bit_cast<std::uint32_t>(std::trunc(v)))
            << v;
    EXPECT_TRUE(std::isnan(Engine::Math::TruncFloat(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
