// Arithmetic of the one-pass runs on pixels unpacked into 16-bit lanes (8-bit values), shared by the
// runs of UiSpans and OpaqueSpans.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace Engine::Render::DX9::D3D9 {

// Mul255 of PixelSpans.h in each 16-bit lane.
inline __m128i Mul255Lanes(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

} // namespace Engine::Render::DX9::D3D9
#endif
