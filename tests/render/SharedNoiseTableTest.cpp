// The renderers' fixed noise tables: both follow their generator rules, and are the same on every call.
#include "render/SharedNoiseTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

namespace R = Engine::Render;

std::uint32_t Step(std::uint32_t s) {
    return s * 214013u + 2531011u;
}

std::uint32_t Byte(std::uint32_t s) {
    return (s >> 16) & 0xFF;
}

TEST(SharedNoiseTable, FollowsTheGeneratorFromItsStartingState) {
    std::uint32_t s = 1;
    for (int i = 0; i < 9983; ++i)
        s = Step(s);
    const std::uint16_t* table = R::SharedNoiseTable();
    ASSERT_NE(table, nullptr);
    for (std::uint32_t i = 0; i < R::SharedNoiseTableSize; ++i) {
        const std::uint32_t t1 = Step(s);
        const std::uint32_t t2 = Step(t1);
        ASSERT_EQ(table[i], Byte(t2) << 8 | Byte(t1)) << i;
        s = t2;
    }
    // Fixed values of the first and last texels.
    EXPECT_EQ(table[0], 0x5241);
    EXPECT_EQ(table[1], 0xC6E5);
    EXPECT_EQ(table[4095], 0xA7BF);
    EXPECT_EQ(R::SharedNoiseTable(), table) << "built once";
}

TEST(SharedNoiseTable, TheFloatTableIsEveryThirdStateMirroredAndRebuiltOnEachCall) {
    const float* table = R::BuildNoiseTable1024();
    std::uint32_t s = 1;
    for (std::uint32_t j = 0; j < 128; ++j) {
        s = Step(Step(Step(s)));
        ASSERT_EQ(table[j], static_cast<float>(Byte(s)) / 255.0f - 0.5f) << j;
    }
    for (std::uint32_t j = 0; j < 256; ++j) {
        EXPECT_EQ(table[255 - j], table[j]) << j;
        EXPECT_GE(table[j], -0.5f);
        EXPECT_LE(table[j], 0.5f);
    }
    EXPECT_NEAR(table[0], 0.2450980f, 1e-6f);
    EXPECT_NEAR(table[127], 0.3745098f, 1e-6f);

    // A caller that scribbled on the table gets it back whole.
    std::array<float, 256> before;
    std::copy(table, table + 256, before.begin());
    const_cast<float*>(table)[5] = 9.0f;
    const float* again = R::BuildNoiseTable1024();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), again));
}

} // namespace
