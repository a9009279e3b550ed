// The runs of four particles and their flutter, compiled for 512-bit vectors (the build gives this source
// alone the flags): the flutter sixteen lanes at a time, the motion two runs at a time in 256-bit vectors,
// the runs with the 32 vector registers. Called only where the processor has them.
#include "fx/particles/MotionBatchBody.h"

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

RunKernels RunKernelsBySixteen() {
#if defined(__AVX512F__)
    return {AddRuns, MoveRunsWith<WorkOutFlutterBySixteen>};
#else
    return RunKernelsByFour();
#endif
}

} // namespace Engine::FX::Particles
