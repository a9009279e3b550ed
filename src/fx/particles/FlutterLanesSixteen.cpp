// WorkOutFlutterBySixteen: compiled for 512-bit vectors (the build gives this source alone the flags),
// called only where the processor has them.
#include "fx/particles/FlutterLanesKernel.h"

namespace Engine::FX::Particles {

void WorkOutFlutterBySixteen(FlutterLanes& lanes, std::uint32_t n) {
#if defined(__AVX512F__)
    std::uint32_t at = 0;
    for (; at + 16 <= n; at += 16)
        FlutterOfLanes<__m512>(lanes, at);
    if (at + 8 <= n) {
        FlutterOfLanes<__m256>(lanes, at);
        at += 8;
    }
    if (at < n)
        FlutterOfLanes<__m128>(lanes, at);
#else
    WorkOutFlutterByFour(lanes, n);
#endif
}

} // namespace Engine::FX::Particles
