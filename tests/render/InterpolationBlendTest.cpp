// The drawing blend between an object's previous and current transform.
#include "render/InterpolationBlend.h"
#include "support/TransformFixtures.h"
#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
using Engine::Math::Vec3;
using Engine::World::TransformValue;
namespace I = Engine::Render::Interpolation;

// Without a cache no state passes from one call to the next, so a call depends on its arguments
// alone. The output starts as the zero transform, which keeps a field that BlendTransforms skipped
// from looking like one taken from an input.
TransformValue Blend(const TransformValue& a, const TransformValue& b, float f,
                     I::BlendCache* cache = nullptr) {
    TransformValue out = TransformValue::Zero();
    I::BlendTransforms(out, a, b, f, cache);
    return out;
}

TEST(InterpolationBlend, TheEndsAndEqualTransformsGiveAnInputUnchanged) {
    const TransformValue a = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    TransformValue b = Placement({0, 0, 1}, 1.0f, {4, 0, 0});
    // Marks b, so that the classification tells which input was returned as well as the matrix
    // does.
    b.classification = 0x1234;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float fraction;
        bool current;
    } cases[] = {{"one", 1.0f, true},          {"past one", 1.5f, true}, {"not finite", nan, true},
                 {"infinite", INFINITY, true}, {"zero", 0.0f, false},    {"below zero", -0.5f, false}};
    // From 1 upward, and for a fraction that is not finite, the current transform comes back; at 0
    // and below, the previous one. Neither end is extrapolated: 1.5 does not turn b further.
    for (const auto& c : cases) {
        const TransformValue out = Blend(a, b, c.fraction);
        EXPECT_TRUE(SameMatrix(out, c.current ? b : a)) << c.what;
        EXPECT_EQ(out.classification, c.current ? 0x1234 : 0) << c.what;
    }
    // The two matrices are equal here, so the classification is the one thing that can show which
    // side was taken.
    TransformValue same = b;
    same.classification = 0;
    EXPECT_EQ(Blend(same, b, 0.5f).classification, 0x1234) << "equal transforms give the current one";
}

TEST(InterpolationBlend, OrthonormalRotationsTurnAlongTheArcAndOthersBlendRowByRow) {
    const TransformValue a = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    const TransformValue b = Placement({0, 0, 1}, 1.5707964f, {2, 4, 6});
    const TransformValue half = Blend(a, b, 0.5f);
    // The x axis goes from column 0 to column 1 in a quarter turn. Half-way on the arc both
    // components have size 0.707 and the row keeps length 1; a plain mean would give 0.5 and 0.5,
    // a row of length 0.707.
    ExpectSamePlacement(half, Placement({0, 0, 1}, 0.7853982f, {1, 2, 3}));
    EXPECT_EQ(half.flags.hasRotation, 1);
    EXPECT_EQ(half.flags.hasTranslation, 1);
    EXPECT_EQ(half.flags.hasScale, 0);
    EXPECT_EQ(half.matrix.m[3][3], 1.0f);

    TransformValue sheared = b;
    sheared.matrix.m[0][1] += 0.01f; // no longer orthonormal: each component is lerped
    const TransformValue lerped = Blend(a, sheared, 0.5f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_FLOAT_EQ(lerped.matrix.m[row][column],
                            (a.matrix.m[row][column] + sheared.matrix.m[row][column]) * 0.5f);

    TransformValue mirrored = b;
    // A quaternion cannot hold a reflection, so unit-length, perpendicular rows are not enough for
    // the arc path; the sign of the determinant has to be tested too.
    mirrored.matrix.SetAxis(2, {0, 0, -1}); // orthonormal rows, negative determinant
    EXPECT_FALSE(I::IsOrthonormalRotation(mirrored.matrix));
    EXPECT_TRUE(I::IsOrthonormalRotation(b.matrix));
}

TEST(InterpolationBlend, ScaleIsLerpedFromOneWhenOnlyOneSideHasIt) {
    const TransformValue a = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    const TransformValue b = Placement({0, 0, 1}, 0.0f, {0, 0, 2}, 3.0f);
    const TransformValue out = Blend(a, b, 0.25f);
    EXPECT_EQ(out.flags.hasScale, 1);
    // 1 + (3 - 1) * 0.25 = 1.5 on the three axes, while z moves 2 * 0.25 = 0.5.
    ExpectNear(out.matrix.Scale(), {1.5f, 1.5f, 1.5f}, "from (1, 1, 1) toward 3");
    ExpectNear(out.matrix.Translation(), {0, 0, 0.5f}, "translation lerped");
}

TEST(InterpolationBlend, ANonFiniteBlendGivesTheCurrentTransform) {
    TransformValue a = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    // An infinite y translation in the previous transform stays infinite when halved, and the
    // whole result falls back to b, not just that component.
    a.matrix.m[3][1] = INFINITY;
    const TransformValue b = Placement({0, 0, 1}, 0.5f, {1, 1, 1});
    EXPECT_TRUE(SameMatrix(Blend(a, b, 0.5f), b));
}

TEST(InterpolationBlend, ACacheReturnsItsResultForTheSameFractionAndKeepsItsRotationTest) {
    const TransformValue a = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    const TransformValue b = Placement({0, 0, 1}, 1.0f, {2, 0, 0});
    I::BlendCache cache;
    const TransformValue first = Blend(a, b, 0.5f, &cache);
    EXPECT_TRUE(cache.rotationTested && cache.useSlerp && cache.resultValid && cache.rotations.valid);
    // The cache serves the pair it was made for: other inputs at the same fraction still get the stored
    // result, and a new fraction reuses the stored quaternions.
    const TransformValue other = Placement({1, 0, 0}, 1.0f, {9, 9, 9});
    // The fraction equals the stored one, so the inputs are not looked at. Whoever owns a cache
    // must therefore drop it when its pair of transforms changes.
    EXPECT_TRUE(SameMatrix(Blend(a, other, 0.5f, &cache), first));
    // The new fraction misses the stored result. The rotation still comes from the first pair, a
    // turn about z, while the translation is computed from the arguments: 9 * 0.25 = 2.25.
    const TransformValue quarter = Blend(a, other, 0.25f, &cache);
    for (int row = 0; row < 3; ++row)
        ExpectNear(quarter.matrix.Axis(row), Placement({0, 0, 1}, 0.25f, {}).matrix.Axis(row), "cached turn",
                   1e-5f);
    ExpectNear(quarter.matrix.Translation(), {2.25f, 2.25f, 2.25f}, "translation from the new inputs");
    EXPECT_EQ(cache.alpha, 0.25f);
}

} // namespace
