#include "animation/objects/SkinningSixteen.h"

#include "core/platform/ProcessorFeatures.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine::Animation::Skinning {

#if defined(__x86_64__)

namespace {

#define KARNWICK_SIXTEEN __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// Lane indices that take component c of sixteen vertices stored three floats each over three registers:
// the first step picks what lies in the first two registers, the second the rest from the third.
struct Deinterleave {
    std::array<int, 16> first{};
    std::array<int, 16> second{};
};
constexpr Deinterleave DeinterleaveFor(int c) {
    Deinterleave d;
    for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + c;
        d.first[static_cast<std::size_t>(i)] = at < 32 ? at : 0;
        d.second[static_cast<std::size_t>(i)] = at < 32 ? i : 16 + (at - 32);
    }
    return d;
}
// The reverse: register q of the stored form takes its x and y components from the first step and its z
// from the second.
constexpr Deinterleave InterleaveFor(int q) {
    Deinterleave d;
    for (int l = 0; l < 16; ++l) {
        const int at = 16 * q + l;
        const int vertex = at / 3, c = at % 3;
        d.first[static_cast<std::size_t>(l)] = c == 0 ? vertex : c == 1 ? 16 + vertex : 0;
        d.second[static_cast<std::size_t>(l)] = c == 2 ? 16 + vertex : l;
    }
    return d;
}
constexpr std::array<Deinterleave, 3> Components{DeinterleaveFor(0), DeinterleaveFor(1), DeinterleaveFor(2)};
constexpr std::array<Deinterleave, 3> Stores{InterleaveFor(0), InterleaveFor(1), InterleaveFor(2)};

KARNWICK_SIXTEEN __m512i Lanes(const std::array<int, 16>& a) {
    return _mm512_loadu_si512(a.data());
}

// Component c of sixteen vertices of three floats each.
KARNWICK_SIXTEEN __m512 Component(const __m512 (&in)[3], int c) {
    const Deinterleave& d = Components[static_cast<std::size_t>(c)];
    const __m512 low = _mm512_permutex2var_ps(in[0], Lanes(d.first), in[1]);
    return _mm512_permutex2var_ps(low, Lanes(d.second), in[2]);
}

// Word k of each vertex's four index words, widened to 32 bits.
constexpr std::array<std::array<std::int16_t, 32>, 3> SlotWords = [] {
    std::array<std::array<std::int16_t, 32>, 3> words{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i)
            words[static_cast<std::size_t>(k)][static_cast<std::size_t>(2 * i)] =
                static_cast<std::int16_t>(4 * i + k);
    return words;
}();

// The tables: element (r, c) of bone b's rows at [3r + c][b], rows 0-3 and columns 0-2.
struct Tables {
    alignas(64) float element[12][SixteenWideBones];
};

} // namespace

bool SixteenWide() {
    const Engine::Platform::ProcessorFeatures& processor = Engine::Platform::Processor();
    return processor.avx512f && processor.avx512bw;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t
SkinPositionsBySixteen(const float* positions, const std::uint16_t* indices, const float* weights,
                       const float* palette, std::size_t bones, std::size_t n, float* out) {
    // The same rounding as the narrow loop: products and sums stay separate operations.
#pragma clang fp contract(off)
    if (bones == 0 || bones > SixteenWideBones)
        return 0;
    Tables tables{};
    for (std::size_t b = 0; b < bones; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                tables.element[3 * r + c][b] = palette[16 * 3 * b + 4 * r + c];
    __m512 low[12], high[12];
    for (int e = 0; e < 12; ++e) {
        low[e] = _mm512_load_ps(tables.element[e]);
        high[e] = _mm512_load_ps(tables.element[e] + 16);
    }
    const __m512i last = _mm512_set1_epi32(static_cast<int>(3 * bones));
    const __m512i third = _mm512_set1_epi32(43691); // (u * 43691) >> 17 is u / 3 for every 16-bit u
    const __m512 zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512i slotWords[3] = {_mm512_loadu_si512(SlotWords[0].data()), _mm512_loadu_si512(SlotWords[1].data()),
                                  _mm512_loadu_si512(SlotWords[2].data())};
    std::size_t v = 0;
    for (; v + 16 <= n; v += 16) {
        const __m512 p[3] = {_mm512_loadu_ps(positions + 3 * v), _mm512_loadu_ps(positions + 3 * v + 16),
                             _mm512_loadu_ps(positions + 3 * v + 32)};
        const __m512 w[3] = {_mm512_loadu_ps(weights + 3 * v), _mm512_loadu_ps(weights + 3 * v + 16),
                             _mm512_loadu_ps(weights + 3 * v + 32)};
        const __m512i words0 = _mm512_loadu_si512(indices + 4 * v);
        const __m512i words1 = _mm512_loadu_si512(indices + 4 * v + 32);
        const __m512 x = Component(p, 0), y = Component(p, 1), z = Component(p, 2);
        __m512 sum[3] = {zero, zero, zero};
        __mmask16 counted = 0;
        for (int k = 0; k < 3; ++k) {
            const __m512i u = _mm512_maskz_permutex2var_epi16(0x55555555u, words0, slotWords[k], words1);
            const __m512i bone = _mm512_srli_epi32(_mm512_mullo_epi32(u, third), 17);
            const __mmask16 real =
                _mm512_cmplt_epu32_mask(u, last) &
                _mm512_cmpeq_epi32_mask(_mm512_add_epi32(bone, _mm512_add_epi32(bone, bone)), u);
            const __m512 weight = Component(w, k);
            __m512 m[12];
            for (int e = 0; e < 12; ++e)
                m[e] = _mm512_maskz_permutex2var_ps(real, low[e], bone, high[e]);
            for (int c = 0; c < 3; ++c) {
                __m512 s = _mm512_mul_ps(x, m[c]);
                s = _mm512_add_ps(s, _mm512_mul_ps(y, m[3 + c]));
                s = _mm512_add_ps(s, _mm512_mul_ps(z, m[6 + c]));
                s = _mm512_add_ps(s, m[9 + c]);
                const __m512 term = _mm512_mul_ps(weight, s);
                sum[c] = _mm512_add_ps(sum[c], term);
            }
            // The fourth lane of the narrow loop: rows 0-2 hold 0 there, row 3 holds 1 for a bone.
            __m512 s = _mm512_mul_ps(x, zero);
            s = _mm512_add_ps(s, _mm512_mul_ps(y, zero));
            s = _mm512_add_ps(s, _mm512_mul_ps(z, zero));
            s = _mm512_add_ps(s, _mm512_maskz_mov_ps(real, one));
            counted |= _mm512_cmp_ps_mask(_mm512_mul_ps(weight, s), zero, _CMP_NEQ_UQ);
        }
        // A vertex no slot counted for keeps its source values.
        const __m512 result[3] = {_mm512_mask_mov_ps(x, counted, sum[0]), _mm512_mask_mov_ps(y, counted, sum[1]),
                                  _mm512_mask_mov_ps(z, counted, sum[2])};
        for (int q = 0; q < 3; ++q) {
            const Deinterleave& d = Stores[static_cast<std::size_t>(q)];
            const __m512 xy = _mm512_permutex2var_ps(result[0], Lanes(d.first), result[1]);
            _mm512_storeu_ps(out + 3 * v + 16 * q, _mm512_permutex2var_ps(xy, Lanes(d.second), result[2]));
        }
    }
    return v;
}

#undef KARNWICK_SIXTEEN

#else

bool SixteenWide() {
    return false;
}

std::size_t SkinPositionsBySixteen(const float*, const std::uint16_t*, const float*, const float*, std::size_t,
                                   std::size_t, float*) {
    return 0;
}

#endif

} // namespace Engine::Animation::Skinning
