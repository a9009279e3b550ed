/*
 * Compares, multiplies and inverts 4x4 matrices. Both inverse functions share one path: Adjugate
 * builds the transposed cofactors and the determinant together, and Scaled multiplies the
 * cofactors by 1/determinant. Only TryInvertMatrix4 looks at the determinant before dividing.
 */
#include "core/math/Matrix4.h"

#include "core/math/Row4.h"

#include <cmath>

namespace Engine::Math {

// Compares by value, not by bytes, so 0 and -0 count as equal.
bool MatricesEqual(const float (&a)[4][4], const float (&b)[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            if (!(a[i][k] == b[i][k]))
                return false;
    return true;
}

void Multiply4x4(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // No copy is made here, so the promise that out may be a or b rests on Product4x4.
    Detail::Product4x4(out.m, a.m, b.m);
}

namespace {

// Cofactor inverse from the 2x2 minors of the upper and lower row pairs.
Matrix4 Adjugate(const Matrix4& matrix, float& determinant) {
    const auto& m = matrix.m;
    // Minors of rows 0 and 1, for the column pairs 01, 02, 03, 12, 13, 23 in that order.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];

    // Minors of rows 2 and 3, numbered by the same column pairs.
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

    // Each s is paired with the c of the two other columns, so their indices add up to 5. For the
    // diagonal 2, 3, 4, 5 only s0 * c5 = 6 * 20 = 120 remains.
    determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

    Matrix4 a;
    // Entry [r][k] leaves out row k and column r of the input, which builds the transpose in. In
    // the same diagonal example it is 3 * 20 = 60, and 60 / 120 gives 1/2.
    a.m[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    a.m[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
    a.m[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    a.m[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;

    a.m[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
    a.m[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    a.m[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
    a.m[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;

    a.m[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    a.m[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
    a.m[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    a.m[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;

    a.m[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
    a.m[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    a.m[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
    a.m[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
    return a;
}

Matrix4 Scaled(const Matrix4& a, float factor) {
    Matrix4 out;
    const Detail::Row4 f = Detail::Splat(factor);
    for (int i = 0; i < 4; ++i)
        Detail::StoreRow(out.m[i], Detail::LoadRow(a.m[i]) * f);
    return out;
}

} // namespace

Matrix4 InvertMatrix4(const Matrix4& matrix, std::array<float, 4>* determinant) {
    float det = 0;
    const Matrix4 adjugate = Adjugate(matrix, det);
    if (determinant != nullptr)
        determinant->fill(det);
    return Scaled(adjugate, 1.0f / det);
}

bool TryInvertMatrix4(Matrix4& out, const Matrix4& matrix) {
    float det = 0;
    const Matrix4 adjugate = Adjugate(matrix, det);
    if (det == 0.0f || !std::isfinite(det))
        return false;
    // out is first written here, after matrix has been fully read, so both may be the same object.
    out = Scaled(adjugate, 1.0f / det);
    return true;
}

} // namespace Engine::Math
