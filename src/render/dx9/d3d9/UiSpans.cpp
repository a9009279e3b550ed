/*
 * Blends runs of textured, diffuse-coloured pixels into a 32-bit target row. ChooseUiSpan matches
 * the set-up against the one combination handled and returns a span built for colour scale 1 or 2,
 * or null. The span does not check that state again, so it is valid only for a set-up the chooser
 * accepted. Its four-pixel SSE2 loop and its single-pixel loop must agree on every result.
 */
#include "render/dx9/d3d9/UiSpans.h"

#include "render/dx9/d3d9/PixelSpans.h"
#include "render/dx9/d3d9/SpanLanes.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine::Render::DX9::D3D9 {
namespace {

// Multiplication commutes, so either order passes; the exact comparison turns away arguments
// carrying modifier flags such as D3DTA_COMPLEMENT.
bool ModulatesTextureAndDiffuse(const std::array<DWORD, 2>& args) {
    return (args[0] == D3DTA_TEXTURE && args[1] == D3DTA_DIFFUSE) ||
           (args[0] == D3DTA_DIFFUSE && args[1] == D3DTA_TEXTURE);
}

// One pixel; scale doubles the colour (not the alpha) for MODULATE2X.
std::uint32_t UiPixel(std::uint32_t texel, std::uint32_t diffuse, std::uint32_t target, std::uint32_t scale) {
    const std::uint32_t alpha = Mul255(texel >> 24, diffuse >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Clamped before blending: a product of 200 doubled is 400 and must enter the blend as
        // 255.
        const std::uint32_t colour =
            shift == 24 ? alpha
                        : std::min<std::uint32_t>(
                              255, scale * Mul255((texel >> shift) & 0xFF, (diffuse >> shift) & 0xFF));
        // The alpha byte takes the same path, so source alpha is multiplied by itself, as SRCALPHA
        // on alpha requires. The min keeps a sum above 255 from spilling into the next byte.
        out |= std::min<std::uint32_t>(255,
                                       Mul255(colour, alpha) + Mul255((target >> shift) & 0xFF, 255 - alpha))
               << shift;
    }
    return out;
}

#if defined(__SSE2__)
// UiPixel for two pixels in 16-bit lanes (blue, green, red, alpha each), without the final clamp, which
// packing the lanes into bytes does; scale holds Scale in the colour lanes and 1 in the alpha lanes.
template <std::uint32_t Scale>
inline __m128i UiPixels(__m128i texel, __m128i diffuse, __m128i target, __m128i scale) {
    const __m128i full = _mm_set1_epi16(255);
    __m128i colour = Mul255Lanes(texel, diffuse);
    // Doubling gives at most 510, still positive in a signed 16-bit lane, so the signed min clamps
    // correctly.
    if constexpr (Scale != 1)
        colour = _mm_min_epi16(_mm_mullo_epi16(colour, scale), full);
    // Selector 0xFF repeats lane 3 within each half, spreading each pixel's alpha over its own
    // four lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, 0xFF), 0xFF);
    return _mm_add_epi16(Mul255Lanes(colour, alpha), Mul255Lanes(target, _mm_sub_epi16(full, alpha)));
}
#endif

template <std::uint32_t Scale>
void UiSpanOf(const PixelSetup& setup, int x, int y, const std::uint32_t* texels,
              const std::uint32_t* diffuse, int n) {
    std::uint8_t* row = setup.target->Row(static_cast<std::uint32_t>(y)) + static_cast<std::size_t>(x) * 4;
    // An X8R8G8B8 target's alpha reads opaque.
    const std::uint32_t opaque = setup.targetAlpha ? 0u : 0xFF000000u;
    // Shared by both loops: with n = 10 the SSE2 loop draws pixels 0 to 7 and the last loop 8 and
    // 9.
    int i = 0;
#if defined(__SSE2__)
    // The same pixels of the next row, which the triangle most likely draws next, are fetched ahead:
    // reading the target dominates otherwise.
    if (y + 1 < setup.bottom) {
        const std::uint8_t* next =
            setup.target->Row(static_cast<std::uint32_t>(y + 1)) + static_cast<std::size_t>(x) * 4;
        for (int k = 0; k < n * 4; k += 64)
            _mm_prefetch(reinterpret_cast<const char*>(next + k), _MM_HINT_T0);
    }
    constexpr auto lane = static_cast<short>(Scale);
    // Arguments run from the highest lane down, so the 1s land in lanes 7 and 3, the two alphas.
    const __m128i scales = _mm_set_epi16(1, lane, lane, lane, 1, lane, lane, lane);
    const __m128i opaques = _mm_set1_epi32(static_cast<int>(opaque));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + static_cast<std::size_t>(i) * 4);
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i));
        const __m128i p = _mm_or_si128(_mm_loadu_si128(at), opaques);
        // Interleaving with zero widens bytes to 16 bits; low holds the first two pixels, high the
        // last two.
        const __m128i low = UiPixels<Scale>(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero),
                                            _mm_unpacklo_epi8(p, zero), scales);
        const __m128i high = UiPixels<Scale>(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero),
                                             _mm_unpackhi_epi8(p, zero), scales);
        // Unsigned saturation turns a sum of 256 into 255, matching UiPixel's final min.
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i) {
        std::uint8_t* at = row + static_cast<std::size_t>(i) * 4;
        std::uint32_t target;
        std::memcpy(&target, at, 4);
        const std::uint32_t pixel = UiPixel(texels[i], diffuse[i], target | opaque, Scale);
        std::memcpy(at, &pixel, 4);
    }
}

} // namespace

UiSpanRoutine ChooseUiSpan(const PixelSetup& setup) {
    const StageSetup& stage = setup.stages[0];
    // Any new state that changes a pixel needs a test here too, or the span would ignore it.
    const bool ui = setup.stageCount == 1 && stage.texture &&
                    (stage.colourOp == D3DTOP_MODULATE || stage.colourOp == D3DTOP_MODULATE2X) &&
                    ModulatesTextureAndDiffuse(stage.colourArgs) && stage.alphaOp == D3DTOP_MODULATE &&
                    ModulatesTextureAndDiffuse(stage.alphaArgs) && !setup.specularAdd && !setup.alphaTest &&
                    !setup.depth && setup.blend && setup.colourSource == D3DBLEND_SRCALPHA &&
                    setup.colourDestination == D3DBLEND_INVSRCALPHA &&
                    setup.alphaSource == D3DBLEND_SRCALPHA &&
                    setup.alphaDestination == D3DBLEND_INVSRCALPHA && setup.writeMask == 0xFFFFFFFFu;
    if (!ui)
        return nullptr;
    return stage.colourOp == D3DTOP_MODULATE2X ? UiSpanOf<2> : UiSpanOf<1>;
}

} // namespace Engine::Render::DX9::D3D9
