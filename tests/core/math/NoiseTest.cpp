/*
 * Checks the gradient noise in one and two dimensions and the table behind it. The table is
 * rebuilt here from its recurrence and compared byte for byte, so a change in the number or order
 * of draws shows up at once. The noise is then tested by its properties: zero at whole
 * coordinates, a period of 256, continuity, and the blend of two neighbouring gradients.
 */
#include "core/math/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Engine::Math;

namespace {

// The table's generator written out plainly: x = x * 214013 + 2531011 from 1; a draw is bits 16..24
// minus 256, over 256.
NoiseTable ReferenceTable() {
    NoiseTable t{};
    std::uint32_t x = 1;
    const auto draw = [&x] {
        x = x * 214013u + 2531011u;
        // The mask leaves 0..511, so a draw runs from -1 to 255/256 = 0.99609375.
        return static_cast<float>(static_cast<int>((x >> 16) & 0x1FF) - 256) / 256.0f;
    };
    // An entry uses four draws: one for gradient1, two for gradient2 and one thrown away. Without
    // the last, later entries and the shuffle would all shift.
    for (std::uint32_t i = 0; i < 256; ++i) {
        t.permutation[i] = i;
        t.gradient1[i] = draw();
        const float b = draw(), c = draw();
        const float length = std::sqrt(b * b + c * c);
        // Two zero draws have no direction; the test keeps 0 instead of dividing 0 by 0.
        t.gradient2[i][0] = length == 0 ? 0 : b / length;
        t.gradient2[i][1] = length == 0 ? 0 : c / length;
        draw();
    }
    // The partner is drawn from all 256 slots, not just 0..i, so a placed entry can move again.
    // Swaps alone still keep a permutation.
    for (int i = 255; i >= 1; --i) {
        x = x * 214013u + 2531011u;
        std::swap(t.permutation[i], t.permutation[(x >> 16) & 0xFF]);
    }
    return t;
}

TEST(NoiseTable, IsFixedByItsGenerator) {
    const NoiseTable& global = GlobalNoiseTable();
    const NoiseTable reference = ReferenceTable();
    EXPECT_EQ(std::memcmp(&global, &reference, sizeof reference), 0);
    // A second build must match the first, so no generator state may carry over between builds.
    const NoiseTable again = BuildNoiseTable();
    EXPECT_EQ(std::memcmp(&global, &again, sizeof again), 0);

    // Pinned values of the first entries.
    EXPECT_EQ(global.gradient1[0], -0.83984375f); // first step 2745024: bits 16..24 = 41
    const std::uint32_t firstPermutation[8] = {215, 0, 149, 134, 241, 120, 98, 228};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(global.permutation[i], firstPermutation[i]) << i;
    const float firstGradient1[4] = {-0.83984375f, -0.12109375f, 0.3203125f, -0.05859375f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(global.gradient1[i], firstGradient1[i]) << i;
}

TEST(NoiseTable, ContentsHaveTheirRanges) {
    const NoiseTable& t = GlobalNoiseTable();
    std::vector<std::uint32_t> sorted(std::begin(t.permutation), std::end(t.permutation));
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[i], i) << "a shuffle of 0..255";
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(t.gradient1[i], -1.0f);
        EXPECT_LE(t.gradient1[i], 0.99609375f);
        const float g = std::hypot(t.gradient2[i][0], t.gradient2[i][1]);
        EXPECT_TRUE(g == 0.0f || std::fabs(g - 1.0f) < 1e-6f) << i;
    }
}

// At a lattice point the offset to it is 0 and the neighbours have no weight, so the result is
// exactly 0, for negative coordinates too.
TEST(Noise, ZeroAtLatticePoints) {
    for (int i = -300; i <= 300; i += 7) {
        EXPECT_EQ(Noise1D(static_cast<float>(i)), 0.0f) << i;
        for (int j = -300; j <= 300; j += 13)
            ASSERT_EQ(Noise2D(static_cast<float>(i), static_cast<float>(j)), 0.0f) << i << "," << j;
    }
}

TEST(Noise, RepeatsWithPeriod256) {
    // These fractions are multiples of 1/16, so adding 256 is exact in float and the results can
    // be compared for equality.
    const float samples[] = {0.25f, 3.5f, 17.125f, -40.75f, 200.0625f};
    for (const float x : samples) {
        EXPECT_EQ(Noise1D(x), Noise1D(x + 256.0f)) << x;
        for (const float y : samples) {
            EXPECT_EQ(Noise2D(x, y), Noise2D(x + 256.0f, y)) << x << "," << y;
            EXPECT_EQ(Noise2D(x, y), Noise2D(x, y - 256.0f)) << x << "," << y;
        }
    }
}

TEST(Noise, ContinuousAcrossLatticeLines) {
    // The two samples lie 2/1024 apart. In one dimension the slope there is at most about 1, so
    // they differ by about 0.002, within the 0.005 allowed.
    const float e = 1.0f / 1024;
    for (int i = -20; i <= 20; ++i) {
        const float k = static_cast<float>(i);
        EXPECT_NEAR(Noise1D(k - e), Noise1D(k + e), 0.005f) << k;
        EXPECT_NEAR(Noise2D(k - e, 0.3f), Noise2D(k + e, 0.3f), 0.005f) << k;
        EXPECT_NEAR(Noise2D(0.6f, k - e), Noise2D(0.6f, k + e), 0.005f) << k;
    }
}

TEST(Noise, InterpolatesTheLatticeGradients) {
    const NoiseTable& t = GlobalNoiseTable();
    // Between 0 and 1 (u = 4096.5): g0 * 0.5 + (g1 * -0.5 - g0 * 0.5) * 0.5.
    const float g0 = t.gradient1[t.permutation[4096 & 255]];
    // 4096 is 16 * 256, so the mask turns 4096 and 4097 into lattice points 0 and 1.
    const float g1 = t.gradient1[t.permutation[4097 & 255]];
    const float a = g0 * 0.5f, b = g1 * -0.5f;
    EXPECT_EQ(Noise1D(0.5f), a + (b - a) * 0.5f);
    // Near a lattice point the slope is the gradient.
    EXPECT_NEAR(Noise1D(0.001f) / 0.001f, g0, 0.01f);
}

TEST(Noise, OutOfRangeInputsStayDefined) {
    // None of these has a usable integer cell. The results are dropped; the calls just have to
    // return.
    for (const float x : {1e20f, -1e20f, INFINITY, -INFINITY, NAN}) {
        (void)Noise1D(x);
        (void)Noise2D(x, 1.5f);
        (void)Noise2D(0.5f, x);
    }
}

} // namespace
