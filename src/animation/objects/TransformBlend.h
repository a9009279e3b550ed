// Blending one transform into another (BlendTransform, animation/objects/Pose.h) in forms that give the
// same bits: the plain one, component by component, and one that compares the rows and moves the
// translation in vector registers, which a group's bone blend runs for every bone of every state (a run of
// bones at a time, with the translation's three components in one 256-bit vector where the processor has
// AVX). All do each component's arithmetic in the same order (in double precision, no fused multiply-adds).
#pragma once

#include "world/objects/TransformValue.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine::Animation {

// a's rotation rows (with their scale slots) become the spherical interpolation from a's toward b's by w.
void SlerpRotationRows(World::TransformValue& a, const World::TransformValue& b, float w);

// BlendTransform one component at a time.
void BlendTransformScalar(World::TransformValue& a, const World::TransformValue& b, float w);

#if defined(__SSE2__)
// What BlendTransformPacked does before the translation moves: the rotation rows (each row's three axis
// components compared at once) and the flags; then the two translations with the fourth lane (h) cleared,
// as it takes no part, in at and to. False when they are equal (the translation stays).
[[gnu::always_inline]] inline bool BlendRowsPacked(World::TransformValue& a, const World::TransformValue& b,
                                                   float w, __m128& at, __m128& to) {
    float(&am)[4][4] = a.matrix.m;
    const float(&bm)[4][4] = b.matrix.m;
    const __m128 rows = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_load_ps(am[0]), _mm_load_ps(bm[0])),
                                              _mm_cmpeq_ps(_mm_load_ps(am[1]), _mm_load_ps(bm[1]))),
                                   _mm_cmpeq_ps(_mm_load_ps(am[2]), _mm_load_ps(bm[2])));
    if ((_mm_movemask_ps(rows) & 7) == 7) {
        // Between equal rotations there is nothing to interpolate; only the scale slots go.
        am[0][3] = 0.0f;
        am[1][3] = 0.0f;
        am[2][3] = 0.0f;
    } else {
        SlerpRotationRows(a, b, w);
    }
    a.flags.hasRotation = 1;
    a.flags.hasScale = 0;
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    at = _mm_and_ps(_mm_load_ps(am[3]), xyz);
    to = _mm_and_ps(_mm_load_ps(bm[3]), xyz);
    return (_mm_movemask_ps(_mm_cmpeq_ps(at, to)) & 7) != 7;
}

// BlendTransform with each row's three axis components compared at once and the three translation
// components moved two and one at a time in double precision. SSE2 is part of every x86-64 processor.
// The operands stand in the plain form's compiled order ((b - a) * w, then + a), so that where two NaNs
// meet the same one is kept.
[[gnu::always_inline]] inline void BlendTransformPacked(World::TransformValue& a,
                                                        const World::TransformValue& b, float w) {
    __m128 at;
    __m128 to;
    if (!BlendRowsPacked(a, b, w, at, to))
        return;
    const __m128d weight = _mm_set1_pd(static_cast<double>(w));
    const __m128d at01 = _mm_cvtps_pd(at);
    const __m128d at23 = _mm_cvtps_pd(_mm_movehl_ps(at, at));
    const __m128d to01 = _mm_cvtps_pd(to);
    const __m128d to23 = _mm_cvtps_pd(_mm_movehl_ps(to, to));
    const __m128d moved01 = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(to01, at01), weight), at01);
    const __m128d moved23 = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(to23, at23), weight), at23);
    const __m128 moved = _mm_movelh_ps(_mm_cvtpd_ps(moved01), _mm_cvtpd_ps(moved23));
    float(&am)[4][4] = a.matrix.m;
    _mm_storel_pi(reinterpret_cast<__m64*>(am[3]), moved);
    am[3][2] = _mm_cvtss_f32(_mm_movehl_ps(moved, moved));
}
#endif

// BlendTransform(out[j], in[j], w) for every j below count.
void BlendTransformRun(World::TransformValue* out, const World::TransformValue* in, std::size_t count,
                       float w);

#if defined(__x86_64__)
// BlendTransformRun with each translation moved in one 256-bit vector of doubles; only where the processor
// has AVX (Platform::Processor().avx).
void BlendTransformRunWide(World::TransformValue* out, const World::TransformValue* in, std::size_t count,
                           float w);
#endif

} // namespace Engine::Animation
