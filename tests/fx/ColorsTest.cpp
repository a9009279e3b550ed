// Packed-colour arithmetic by shifts and masks, and the quad appender of effect geometry.
#include "fx/Colors.h"
#include "fx/EffectGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

namespace FX = Engine::FX;

// One input pair with the results of both functions, so that scaling and blending are compared at
// the same factor.
struct ColorCase {
    const char* name;
    std::uint32_t a;
    std::uint32_t b;
    float x;
    std::uint32_t scaled;  // ScaleColor(a, x)
    std::uint32_t blended; // BlendColor(a, b, x)
};

TEST(Colors, ScaleAndBlendWorkPerByteInBinarySteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The factor becomes 256ths, and each set bit adds the colour byte shifted right. At 0.75
    // (192, bits 7 and 6) 0x80 scales to 0x40 + 0x20 = 0x60. The blend weighs the start colour by
    // 255 less the factor: 63 leaves bits 5 to 1, so 0x80 gives 16 + 8 + 4 + 2 + 1 = 0x1F, not an
    // exact quarter. Each shift drops its remainder, which is why half of white is 0x7F scaled and
    // 0x78 blended.
    const ColorCase cases[] = {
        {"half of white", 0xFFFFFFFF, 0x00000000, 0.5f, 0x7F7F7F7F, 0x78787878},
        {"at 0.98 and above the colour itself, the target", 0xFFFFFFFF, 0x12345678, 0.99f, 0xFFFFFFFF,
         0x12345678},
        {"exactly 0.98", 0x80808080, 0x10203040, 0.98f, 0x80808080, 0x10203040},
        {"at 0.02 and below nothing, the start", 0xFFFFFFFF, 0x12345678, 0.01f, 0, 0xFFFFFFFF},
        {"exactly 0.02", 0x80808080, 0x10203040, 0.02f, 0, 0x80808080},
        // 0.75: bits 7 and 6; no carry from one byte into the next.
        {"three quarters", 0x80402010, 0x00000000, 0.75f, 0x6030180C, 0x1F0F0703},
        // 244/256: the scale drops bit 2 (steps of 1/32), the blend keeps it (steps of 1/128).
        {"finer steps", 0xFFFFFFFF, 0x00000000, 0.953125f, 0xECECECEC, 0x08080808},
        {"a quarter of the way to white", 0x00000000, 0xFFFFFFFF, 0.25f, 0, 0x3F3F3F3F},
        {"not a number gives some defined colour", 0x01010101, 0x01010101, nan, 0, 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For a NaN the row's expected values are not compared; the calls only have to return.
        if (std::isnan(c.x)) {
            (void)FX::ScaleColor(c.a, c.x);
            (void)FX::BlendColor(c.a, c.b, c.x);
            continue;
        }
        EXPECT_EQ(FX::ScaleColor(c.a, c.x), c.scaled);
        EXPECT_EQ(FX::BlendColor(c.a, c.b, c.x), c.blended);
    }
}

// Lightness is the mean of the largest and smallest channel. The result is not grey but has a
// fixed tint, red strongest and green weakest: 0x336699 has (51 + 153) / 2 = 102, and so has
// 0x87456D with (135 + 69) / 2.
TEST(Colors, DesaturateKeepsLightnessInFixedPoint) {
    const struct {
        std::uint32_t in;
        std::uint32_t out;
    } cases[] = {
        {0x00000000, 0x00000000}, // black
        {0xFFFFFFFF, 0x00FFFFFF}, // white, alpha dropped
        {0x00FF0000, 0x00A85788}, // red
        {0x80402010, 0x00351B2B}, {0x00336699, 0x0087456D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FX::DesaturateColor(c.in), c.out) << std::hex << c.in;
}

TEST(EffectGeometry, AQuadAppendsTwoTrianglesUntilIndicesWouldPass65535) {
    namespace G = FX::EffectGeometry;
    const Engine::Math::Vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::uint32_t colors[4] = {1, 2, 3, 4};
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> colorList;
    // Both triangles share the edge between corners 1 and 2, so four corners in row order serve
    // six indices.
    ASSERT_TRUE(G::AppendQuad(corners, colors, positions, uvs, indices, colorList));
    EXPECT_EQ(positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(uvs, (std::vector<float>{0, 0, 0, 1, 1, 0, 1, 1}));
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(colorList, (std::vector<std::uint32_t>{1, 2, 3, 4}));

    // 65532 positions: the last quad that fits, its indices end at 65535.
    positions.assign(65532 * 3, 0.0f);
    indices.clear();
    // The first index comes from the number of positions, 65532, and not from the other lists,
    // which still hold one quad. The last is 65532 + 3 = 65535, the largest a 16-bit index can
    // hold.
    ASSERT_TRUE(G::AppendQuad(corners, colors, positions, uvs, indices, colorList));
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{65532, 65533, 65534, 65533, 65534, 65535}));
    // 65533 positions hold more than the limit: nothing is appended to any list.
    positions.assign(65533 * 3, 0.0f);
    // A refused quad must leave the four lists in step, so their sizes are recorded before the
    // call.
    const std::size_t uvCount = uvs.size();
    const std::size_t colorCount = colorList.size();
    indices.clear();
    EXPECT_FALSE(G::AppendQuad(corners, colors, positions, uvs, indices, colorList));
    EXPECT_EQ(positions.size(), 65533u * 3);
    EXPECT_EQ(uvs.size(), uvCount);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(colorList.size(), colorCount);
}

} // namespace
