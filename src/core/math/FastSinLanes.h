// FastSin on every lane of a vector of 4, 8 or 16 floats (__m128, __m256 or __m512 as the compiler's vector
// types), each lane through the same operations in the same order as FastSin (FastTrig.h), so the same
// bits. The truncating conversion gives 0x80000000 for a value out of range or NaN, as the scalar fold asks.
// The wider forms exist only in sources compiled for those vectors; everything here has internal linkage,
// so a source built for wider vectors never lends its code to one that is not.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>

#include <cstdint>

namespace Engine::Math {
namespace {

// Whole values towards zero, through the 32-bit integer conversion.
[[gnu::always_inline]] inline __m128 TruncatedLanes(__m128 x) {
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
}
#if defined(__AVX__)
[[gnu::always_inline]] inline __m256 TruncatedLanes(__m256 x) {
    return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
}
#endif
#if defined(__AVX512F__)
[[gnu::always_inline]] inline __m512 TruncatedLanes(__m512 x) {
    return _mm512_cvtepi32_ps(_mm512_cvttps_epi32(x));
}
#endif

// The integer lanes of the same width (what comparing two float vectors gives).
template <class F> using MaskLanes = decltype(F{} < F{});

// Yes where the mask is set, no elsewhere.
template <class F> [[gnu::always_inline]] inline F SelectLanes(MaskLanes<F> mask, F yes, F no) {
    using I = MaskLanes<F>;
    return (F)((mask & (I)yes) | (~mask & (I)no));
}

template <class F> [[gnu::always_inline]] inline F FastSinLanes(F angle) {
    using I = MaskLanes<F>;
    const I sign = I{} + INT32_MIN;
    const F turns = angle * 0.15915494f + SelectLanes<F>(angle >= 0.0f, F{} + 0.5f, F{} - 0.5f);
    const F y = angle - TruncatedLanes(turns) * 6.2831855f;
    const I folds = (F)((I)y & ~sign) > 1.5707964f;
    const F folded = (F)(((I)y & sign) | (I)(F{} + 3.1415927f)) - y;
    const F x = SelectLanes<F>(folds, folded, y);
    const F x2 = x * x;
    F odd = -2.3889859e-08f * x2 + 2.7525562e-06f;
    odd = odd * x2 - 0.00019840874f;
    odd = odd * x2 + 0.008333331f;
    odd = odd * x2 - 0.16666667f;
    odd = odd * x2 + 1.0f;
    return odd * x;
}

} // namespace
} // namespace Engine::Math

#endif
