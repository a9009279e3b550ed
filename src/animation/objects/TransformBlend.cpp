#include "animation/objects/TransformBlend.h"

#include "animation/objects/Pose.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine::Animation {

#if defined(__x86_64__)

bool WideTransformBlend() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

// BlendTransformPacked's steps, the translation's three components (and a cleared fourth) widened,
// moved and narrowed in one vector each time instead of two halves: the same operations on each
// component, in the same operand order.
[[gnu::target("avx")]] void BlendTransformRunWide(World::TransformValue* out, const World::TransformValue* in,
                                                  std::size_t count, float w) {
    const __m256d weight = _mm256_set1_pd(static_cast<double>(w));
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (std::size_t j = 0; j < count; ++j) {
        World::TransformValue& a = out[j];
        float(&am)[4][4] = a.matrix.m;
        const float(&bm)[4][4] = in[j].matrix.m;
        const __m128 rows = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_load_ps(am[0]), _mm_load_ps(bm[0])),
                                                  _mm_cmpeq_ps(_mm_load_ps(am[1]), _mm_load_ps(bm[1]))),
                                       _mm_cmpeq_ps(_mm_load_ps(am[2]), _mm_load_ps(bm[2])));
        if ((_mm_movemask_ps(rows) & 7) == 7) {
            am[0][3] = 0.0f;
            am[1][3] = 0.0f;
            am[2][3] = 0.0f;
        } else {
            SlerpRotationRows(a, in[j], w);
        }
        a.flags.hasRotation = 1;
        a.flags.hasScale = 0;
        const __m128 at = _mm_and_ps(_mm_load_ps(am[3]), xyz);
        const __m128 to = _mm_and_ps(_mm_load_ps(bm[3]), xyz);
        if ((_mm_movemask_ps(_mm_cmpeq_ps(at, to)) & 7) == 7)
            continue;
        const __m256d from = _mm256_cvtps_pd(at);
        const __m128 moved = _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(to), from), weight), from));
        _mm_storel_pi(reinterpret_cast<__m64*>(am[3]), moved);
        am[3][2] = _mm_cvtss_f32(_mm_movehl_ps(moved, moved));
    }
}

#endif

void BlendTransformRun(World::TransformValue* out, const World::TransformValue* in, std::size_t count,
                       float w) {
#if defined(__x86_64__)
    if (WideTransformBlend()) {
        BlendTransformRunWide(out, in, count, w);
        return;
    }
#endif
    for (std::size_t j = 0; j < count; ++j)
        BlendTransform(out[j], in[j], w);
}

} // namespace Engine::Animation
