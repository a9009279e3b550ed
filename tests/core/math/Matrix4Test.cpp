/*
 * Checks the 4x4 product and the two inverses. The unchecked inverse always computes and lets a
 * zero determinant show as non-finite entries, while the checked one returns false and leaves its
 * output alone. Products with the original matrix, taken in both orders, prove an inverse without
 * a table of expected entries.
 */
#include "core/math/Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using Engine::Math::InvertMatrix4;
using Engine::Math::Matrix4;
using Engine::Math::Multiply4x4;
using Engine::Math::TryInvertMatrix4;

namespace {

const Matrix4 General{{{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 0}, {5, -2, 3, 1}}}; // determinant 25
// Its last column is not (0, 0, 0, 1), so an inverse that assumes an affine matrix fails here. The
// determinant is 17.
const Matrix4 Projective{{{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 0, 1, 1}, {1, 1, 1, 2}}};

void ExpectIdentity(const Matrix4& m, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(m.m[i][k], i == k ? 1.0f : 0.0f, tolerance) << i << "," << k;
}

TEST(Matrix4, MultiplyIsThePlainProduct) {
    const Matrix4 a{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    const Matrix4 b{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 1, 1, 1}}};
    Matrix4 out;
    // Row 0 is 1*b0 + 2*b1 + 3*b2 + 4*b3 = (5, 7, 6, 4). Small whole numbers are exact in float,
    // so the comparison needs no tolerance.
    Multiply4x4(out, a, b);
    const float expected[4][4] = {{5, 7, 6, 4}, {13, 15, 14, 8}, {21, 23, 22, 12}, {29, 31, 30, 16}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out.m[i][k], expected[i][k]);
    Matrix4 aliased = a;
    // The output is also the left factor, so entries still needed must be read before they are
    // overwritten.
    Multiply4x4(aliased, aliased, b);
    EXPECT_EQ(std::memcmp(&aliased, &out, sizeof out), 0);
}

TEST(Matrix4, InverseTimesMatrixIsIdentity) {
    for (const Matrix4* m : {&General, &Projective}) {
        std::array<float, 4> determinant{};
        const Matrix4 inverse = InvertMatrix4(*m, &determinant);
        Matrix4 product;
        Multiply4x4(product, *m, inverse);
        ExpectIdentity(product, 1e-5f);
        Multiply4x4(product, inverse, *m);
        ExpectIdentity(product, 1e-5f);
        // All four slots carry the same determinant.
        EXPECT_EQ(determinant[0], determinant[1]);
        EXPECT_EQ(determinant[0], determinant[2]);
        EXPECT_EQ(determinant[0], determinant[3]);
    }
    std::array<float, 4> determinant{};
    InvertMatrix4(General, &determinant);
    EXPECT_FLOAT_EQ(determinant[0], 25.0f);
    InvertMatrix4(Projective, &determinant);
    EXPECT_FLOAT_EQ(determinant[0], 17.0f);
}

TEST(Matrix4, UncheckedInverseOfASingularMatrixIsNotFinite) {
    // Row 1 is twice row 0, which makes the determinant exactly 0.
    const Matrix4 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    std::array<float, 4> determinant{};
    const Matrix4 inverse = InvertMatrix4(singular, &determinant);
    EXPECT_EQ(determinant[0], 0.0f);
    // Infinity and NaN both pass; which one appears depends on the cofactor that is divided.
    EXPECT_FALSE(std::isfinite(inverse.m[0][0]));
}

TEST(Matrix4, CheckedInverseRefusesDegenerateMatrices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Matrix4 refused[] = {
        Matrix4{},                                                         // zero
        Matrix4{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1}}}, // rank 3
        Matrix4{{{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        Matrix4{{{inf, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        Matrix4{{{1e30f, 0, 0, 0}, {0, 1e30f, 0, 0}, {0, 0, 1e30f, 0}, {0, 0, 0, 1}}}, // overflows
    };
    for (const Matrix4& m : refused) {
        // The sevens make a partial write visible: a refusal must happen before the first entry is
        // stored.
        Matrix4 out{{{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}};
        const Matrix4 before = out;
        EXPECT_FALSE(TryInvertMatrix4(out, m));
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "output untouched";
    }
    // An ordinary matrix must still be accepted, or refusing everything would pass.
    Matrix4 out;
    ASSERT_TRUE(TryInvertMatrix4(out, General));
    Matrix4 product;
    Multiply4x4(product, General, out);
    ExpectIdentity(product, 1e-5f);
}

} // namespace
