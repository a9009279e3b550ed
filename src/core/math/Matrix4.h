// Plain 4x4 matrices of the renderers: sixteen floats in four rows, vectors are rows.
#pragma once

#include <array>

namespace Engine::Math {

struct alignas(16) Matrix4 {
    float m[4][4] = {};

    static constexpr Matrix4 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};

// Four rows of three floats (three axes, then a translation) as a 4x4 matrix: 0 in the fourth column,
// 1 in the corner.
constexpr Matrix4 Expand4x3ToMatrix(const float (&rows)[4][3]) {
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            out.m[i][k] = rows[i][k];
    out.m[3][3] = 1.0f;
    return out;
}

// True when all sixteen floats are equal (a NaN is never equal).
bool MatricesEqual(const float (&a)[4][4], const float (&b)[4][4]);
// True when any of the sixteen floats differs (a NaN on either side differs).
inline bool MatricesDiffer(const float (&a)[4][4], const float (&b)[4][4]) {
    return !MatricesEqual(a, b);
}

// out = a * b. out may be a or b.
void Multiply4x4(Matrix4& out, const Matrix4& a, const Matrix4& b);

// The inverse by the adjugate (cofactor) formula times 1/determinant. When determinant is given, the
// determinant is written into all four of its floats. A singular matrix is not detected: the result
// is then infinite or NaN.
Matrix4 InvertMatrix4(const Matrix4& matrix, std::array<float, 4>* determinant = nullptr);

// The checked inverse: false, with out untouched, when the determinant is 0, infinite or NaN.
bool TryInvertMatrix4(Matrix4& out, const Matrix4& matrix);

} // namespace Engine::Math
