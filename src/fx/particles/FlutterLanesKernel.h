// The flutter of FlutterLanes on one vector of 4, 8 or 16 lanes (__m128, __m256 or __m512 as the compiler's
// vector types): the single-precision operations of the one-particle flutter in the same order, so the same
// bits. Internal linkage, so each source compiles its own copy for its own vectors.
#pragma once

#include "core/math/FastSinLanes.h"
#include "fx/particles/FlutterLanes.h"

#if defined(__SSE2__)

namespace Engine::FX::Particles {
namespace {

template <class F> [[gnu::always_inline]] inline F LoadLanes(const void* from) {
    F v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

template <class F> [[gnu::always_inline]] inline void StoreLanes(void* to, F v) {
    __builtin_memcpy(to, &v, sizeof v);
}

// The flutter angle of each lane from its phase time and period: the phase time wrapped to whole periods (the
// truncation as TruncFloat makes it), over the period, times two pi. Returns the lanes whose period is
// positive and finite and whose phase time is finite; the others' angle is 0.
template <class F>
[[gnu::always_inline]] inline Math::MaskLanes<F> FlutterAngleLanes(F time, F period, F& angle) {
    using I = Math::MaskLanes<F>;
    const I magnitude = I{} + 0x7FFFFFFF;
    const F infinity = F{} + __builtin_inff();
    const I valid =
        (period > 0.0f) & ((F)((I)period & magnitude) < infinity) & ((F)((I)time & magnitude) < infinity);
    const F quotient = time / period;
    const F truncated = (F)((I)Math::TruncatedLanes(quotient) | ((I)quotient & ~magnitude));
    const F turns = Math::SelectLanes<F>((F)((I)quotient & magnitude) < 8388608.0f, truncated, quotient);
    const F wrapped = time - turns * period;
    angle = (F)(valid & (I)((wrapped / period) * 6.2831855f));
    return valid;
}

// Lanes [at, at + the vector's width) of l.
template <class F> [[gnu::always_inline]] inline void FlutterOfLanes(FlutterLanes& l, std::uint32_t at) {
    using I = Math::MaskLanes<F>;
    const F time = LoadLanes<F>(l.time + at);
    const F period = LoadLanes<F>(l.period + at);
    F angle;
    const I valid = FlutterAngleLanes(time, period, angle);
    const F s = Math::FastSinLanes(angle);
    StoreLanes(l.sines + at, s);
    StoreLanes(l.valid + at, valid);
    const I now = valid & LoadLanes<I>(l.now + at);
    StoreLanes(l.now + at, now);
    // What FlutteredForceZ does with the sine, and the amplitude.
    const F factor = Math::SelectLanes<F>(s >= 0.0f, F{} + 1.0f, F{} - 1.0f) - s;
    StoreLanes(l.factor + at, factor);
    const I flip = (((s > -0.65f) & (s < 0.0f)) | (s > 0.65f)) & INT32_MIN;
    StoreLanes(l.flip + at, flip);
    StoreLanes(l.link + at, Math::SelectLanes<F>(now, (F)((I)factor ^ flip), F{} + 1.0f));
    StoreLanes(l.amplitude + at, (l.amplitudeLow + l.amplitudeSpan * LoadLanes<F>(l.fraction + at)) * s);
}

} // namespace
} // namespace Engine::FX::Particles

#endif
