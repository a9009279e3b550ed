#include "animation/objects/TransformBlend.h"

#include "animation/objects/Pose.h"
#include "core/platform/ProcessorFeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine::Animation {

#if defined(__x86_64__)

// BlendTransformPacked's steps, the translation's three components (and the cleared fourth) widened,
// moved and narrowed in one vector instead of two halves: the same operations on each component, in the
// same operand order.
[[gnu::target("avx")]] void BlendTransformRunWide(World::TransformValue* out, const World::TransformValue* in,
                                                  std::size_t count, float w) {
    const __m256d weight = _mm256_set1_pd(static_cast<double>(w));
    for (std::size_t j = 0; j < count; ++j) {
        __m128 at;
        __m128 to;
        if (!BlendRowsPacked(out[j], in[j], w, at, to))
            continue;
        const __m256d from = _mm256_cvtps_pd(at);
        const __m128 moved = _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(to), from), weight), from));
        float(&am)[4][4] = out[j].matrix.m;
        _mm_storel_pi(reinterpret_cast<__m64*>(am[3]), moved);
        am[3][2] = _mm_cvtss_f32(_mm_movehl_ps(moved, moved));
    }
}

#endif

void BlendTransformRun(World::TransformValue* out, const World::TransformValue* in, std::size_t count,
                       float w) {
#if defined(__x86_64__)
    if (Platform::Processor().avx) {
        BlendTransformRunWide(out, in, count, w);
        return;
    }
#endif
    for (std::size_t j = 0; j < count; ++j)
        BlendTransform(out[j], in[j], w);
}

} // namespace Engine::Animation
