#include "animation/channels/TransformKeys.h"
#include "animation/objects/Pose.h"
#include "animation/objects/TransformBlend.h"
#include "core/platform/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace Engine::Animation;
using Engine::World::TransformValue;

// Equal rotations: only the scale slots go, and each translation component moves by the fraction in
// double precision (1 + 2 * 0.25, 2 + 0 * 0.25, 3 - 4 * 0.25), whichever form blends.
TEST(TransformBlend, EqualRotationsKeepTheirRowsAndMoveTheTranslationByTheFraction) {
    for (const bool packed : {false, true}) {
        TransformValue a;
        a.matrix.m[0][3] = 2.0f;
        a.matrix.m[2][3] = -1.0f;
        a.matrix.SetTranslation({1, 2, 3});
        a.flags = {1, 0, 1};
        TransformValue b;
        b.matrix.SetTranslation({3, 2, -1});
        if (packed) {
#if defined(__SSE2__)
            BlendTransformPacked(a, b, 0.25f);
#else
            continue;
#endif
        } else {
            BlendTransformScalar(a, b, 0.25f);
        }
        SCOPED_TRACE(packed ? "packed" : "scalar");
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(a.matrix.m[row][column], row == column ? 1.0f : 0.0f) << row << "," << column;
        EXPECT_EQ(a.matrix.m[3][0], 1.5f);
        EXPECT_EQ(a.matrix.m[3][1], 2.0f);
        EXPECT_EQ(a.matrix.m[3][2], 2.0f);
        EXPECT_EQ(a.matrix.m[3][3], 1.0f);
        EXPECT_EQ(a.flags.hasTranslation, 1);
        EXPECT_EQ(a.flags.hasRotation, 1);
        EXPECT_EQ(a.flags.hasScale, 0);
    }
}

#if defined(__SSE2__)

// Rotation rows of the unit quaternion (x, y, z, w); q and -q give the same rows.
void RowsOf(TransformValue& value, float x, float y, float z, float w) {
    WriteRotationRows(value.matrix, Engine::Math::Quaternion{x, y, z, w});
}

bool SameBits(const TransformValue& a, const TransformValue& b) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::bit_cast<std::uint32_t>(a.matrix.m[row][column]) !=
                std::bit_cast<std::uint32_t>(b.matrix.m[row][column]))
                return false;
    return a.flags == b.flags && a.classification == b.classification;
}

// The packed form against the plain one over edge values in every translation component and in the scale
// slots and h (which take no part in the comparisons), rows that are equal, equal but for signed zeros,
// from opposite quaternions, different, different only in their last axis component or NaN, and edge
// weights.
TEST(TransformBlend, ThePackedFormGivesThePlainFormsBitsOverEdgeValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<float> values = {0.0f,  -0.0f, 1.0f,     -1.0f,     0.1f,  -3.5e7f, 1e-40f, denormal,
                                       -denormal, big, -big, 1e30f, inf, -inf, nan, -nan};
    const std::vector<float> weights = {0.0f, -0.0f, 0.25f, 0.5f, 1.0f, -0.5f, 2.0f, 1e-40f, big, inf, nan};
    enum class Rows { Equal, SignedZeros, OppositeQuaternion, Different, LastComponent, NaN };
    int cases = 0;
    for (const Rows rows : {Rows::Equal, Rows::SignedZeros, Rows::OppositeQuaternion, Rows::Different,
                            Rows::LastComponent, Rows::NaN})
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = 0; j < values.size(); ++j)
                for (const float w : weights) {
                    TransformValue a;
                    TransformValue b;
                    const float s = std::sqrt(0.5f);
                    RowsOf(a, 0.0f, 0.0f, s, s);
                    RowsOf(b, 0.0f, 0.0f, s, s);
                    if (rows == Rows::SignedZeros)
                        b.matrix.m[0][2] = -a.matrix.m[0][2];
                    else if (rows == Rows::OppositeQuaternion)
                        RowsOf(b, -0.0f, -0.0f, -s, -s);
                    else if (rows == Rows::Different)
                        RowsOf(b, 0.6f, 0.0f, 0.0f, 0.8f);
                    else if (rows == Rows::LastComponent)
                        b.matrix.m[2][2] = std::nextafter(a.matrix.m[2][2], 2.0f);
                    else if (rows == Rows::NaN)
                        b.matrix.m[1][1] = nan;
                    a.matrix.m[0][3] = values[j];
                    a.matrix.m[1][3] = 3.0f;
                    a.matrix.SetTranslation({values[i], values[j], 7.0f});
                    a.matrix.m[3][3] = values[(i + j) % values.size()];
                    b.matrix.SetTranslation({values[j], values[i], i == j ? 7.0f : values[i]});
                    b.matrix.m[3][3] = values[i];
                    a.flags = {static_cast<std::uint8_t>(i & 1), 0, 1};
                    a.classification = 0x1234;
                    TransformValue plain = a;
                    TransformValue packed = a;
                    BlendTransformScalar(plain, b, w);
                    BlendTransformPacked(packed, b, w);
                    ASSERT_TRUE(SameBits(plain, packed))
                        << "rows " << static_cast<int>(rows) << ", values " << values[i] << " and " << values[j]
                        << ", weight " << w;
                    ++cases;
                }
    EXPECT_EQ(cases, 6 * 16 * 16 * 11);
}

// The run of blends a group's bone blend takes, in the form the processor gets and in the wide form where
// it has AVX, against the plain form bone by bone: every weight over runs of transforms with edge values in
// their translations (equal ones too), scale slots and h, and rows equal, different or NaN; runs of 0, 1
// and an odd count leave what lies beyond them alone.
TEST(TransformBlend, ARunOfBlendsGivesThePlainFormsBitsForEveryBone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<float> values = {0.0f,     -0.0f, 1.0f, -1.0f, 0.1f, -3.5e7f, 1e-40f,
                                       denormal, big,   -big, inf,   -inf, nan,     -nan};
    const std::vector<float> weights = {0.0f, 0.25f, 0.5f, 1.0f, -0.5f, 2.0f, 1e-40f, big, inf, nan};
    std::vector<TransformValue> from;
    std::vector<TransformValue> to;
    const float s = std::sqrt(0.5f);
    for (int rows = 0; rows < 3; ++rows)
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = 0; j < values.size(); ++j) {
                TransformValue a;
                TransformValue b;
                RowsOf(a, 0.0f, 0.0f, s, s);
                if (rows == 0)
                    RowsOf(b, 0.0f, 0.0f, s, s);
                else if (rows == 1)
                    RowsOf(b, 0.6f, 0.0f, 0.0f, 0.8f);
                else
                    b.matrix.m[2][0] = nan;
                a.matrix.m[1][3] = values[j];
                a.matrix.SetTranslation({values[i], values[j], 7.0f});
                a.matrix.m[3][3] = values[(i + j) % values.size()];
                b.matrix.SetTranslation({values[j], values[i], i == j ? 7.0f : values[i]});
                b.matrix.m[3][3] = values[i];
                a.flags = {static_cast<std::uint8_t>(i & 1), static_cast<std::uint8_t>(j & 1), 1};
                a.classification = static_cast<std::uint16_t>(i * 16 + j);
                from.push_back(a);
                to.push_back(b);
            }
    ASSERT_EQ(from.size(), 3u * 14 * 14);
    std::vector<bool> forms = {false};
#if defined(__x86_64__)
    if (Engine::Platform::Processor().avx)
        forms.push_back(true);
#endif
    for (const bool wide : forms)
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{57}, from.size()})
            for (const float w : weights) {
                std::vector<TransformValue> plain = from;
                for (std::size_t k = 0; k < count; ++k)
                    BlendTransformScalar(plain[k], to[k], w);
                std::vector<TransformValue> run = from;
#if defined(__x86_64__)
                if (wide)
                    BlendTransformRunWide(run.data(), to.data(), count, w);
                else
                    BlendTransformRun(run.data(), to.data(), count, w);
#else
                BlendTransformRun(run.data(), to.data(), count, w);
#endif
                for (std::size_t k = 0; k < from.size(); ++k)
                    ASSERT_TRUE(SameBits(plain[k], run[k])) << (wide ? "wide" : "chosen") << " run of "
                                                            << count << ", weight " << w << ", bone " << k;
            }
}

#endif

} // namespace
