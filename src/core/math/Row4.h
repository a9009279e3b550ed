// Rows of four floats as one 128-bit vector (SSE on x86-64, NEON on ARM) for the transform math's
// packed arithmetic and for hot loops elsewhere that batch whole rows (CPU skinning).
#pragma once

#include <cstring>

namespace Engine::Math::Detail {

using Row4 = float __attribute__((vector_size(16)));

inline Row4 LoadRow(const float* p) {
    Row4 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}
inline void StoreRow(float* p, Row4 r) {
    std::memcpy(p, &r, sizeof r);
}
inline Row4 Splat(float s) {
    return Row4{s, s, s, s};
}

using Int4 = int __attribute__((vector_size(16)));

// Lane 3 replaced by 0, or by 1.
inline Row4 ClearW(Row4 r) {
    return reinterpret_cast<Row4>(reinterpret_cast<Int4>(r) & Int4{-1, -1, -1, 0});
}
inline Row4 WithUnitW(Row4 r) {
    return ClearW(r) + Row4{0, 0, 0, 1};
}

// Row by row: out row i = sum over k of a[i][k] * b row k (registers in, registers out).
inline void Product(Row4 out[4], const Row4 a[4], const Row4 b[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] =
            Splat(a[i][0]) * b[0] + Splat(a[i][1]) * b[1] + Splat(a[i][2]) * b[2] + Splat(a[i][3]) * b[3];
}

// out = a * b for 4x4 row-major matrices, row by row: out row i = sum over k of a[i][k] * b row k.
inline void Product4x4(float out[4][4], const float a[4][4], const float b[4][4]) {
    const Row4 b0 = LoadRow(b[0]), b1 = LoadRow(b[1]), b2 = LoadRow(b[2]), b3 = LoadRow(b[3]);
    Row4 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = Splat(a[i][0]) * b0 + Splat(a[i][1]) * b1 + Splat(a[i][2]) * b2 + Splat(a[i][3]) * b3;
    for (int i = 0; i < 4; ++i)
        StoreRow(out[i], r[i]);
}

} // namespace Engine::Math::Detail
