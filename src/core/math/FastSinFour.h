// FastSin on the four lanes of a 128-bit vector, each lane through the same operations in the same order as
// FastSin (FastTrig.h), so the same bits. The truncating conversion gives 0x80000000 for a value out of range
// or NaN, as the scalar fold asks.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace Engine::Math {

inline __m128 FastSinFour(__m128 angle) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 nonNegative = _mm_cmpge_ps(angle, _mm_setzero_ps());
    const __m128 offset =
        _mm_or_ps(_mm_and_ps(nonNegative, half), _mm_andnot_ps(nonNegative, _mm_set1_ps(-0.5f)));
    const __m128 turns = _mm_add_ps(_mm_mul_ps(angle, _mm_set1_ps(0.15915494f)), offset);
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(turns));
    const __m128 y = _mm_sub_ps(angle, _mm_mul_ps(whole, _mm_set1_ps(6.2831855f)));
    const __m128 folds = _mm_cmpgt_ps(_mm_andnot_ps(sign, y), _mm_set1_ps(1.5707964f));
    const __m128 folded = _mm_sub_ps(_mm_or_ps(_mm_and_ps(sign, y), _mm_set1_ps(3.1415927f)), y);
    const __m128 x = _mm_or_ps(_mm_and_ps(folds, folded), _mm_andnot_ps(folds, y));
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 odd = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-2.3889859e-08f), x2), _mm_set1_ps(2.7525562e-06f));
    odd = _mm_sub_ps(_mm_mul_ps(odd, x2), _mm_set1_ps(0.00019840874f));
    odd = _mm_add_ps(_mm_mul_ps(odd, x2), _mm_set1_ps(0.008333331f));
    odd = _mm_sub_ps(_mm_mul_ps(odd, x2), _mm_set1_ps(0.16666667f));
    odd = _mm_add_ps(_mm_mul_ps(odd, x2), _mm_set1_ps(1.0f));
    return _mm_mul_ps(odd, x);
}

} // namespace Engine::Math

#endif
