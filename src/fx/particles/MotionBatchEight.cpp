// The runs of four particles and their flutter, compiled for 256-bit vectors (the build gives this source
// alone the flags): the flutter eight lanes at a time, the motion two runs at a time. Called only where the
// processor has them.
#include "fx/particles/MotionBatchBody.h"

namespace Engine::FX::Particles {

void WorkOutFlutterByEight(FlutterLanes& lanes, std::uint32_t n) {
#if defined(__AVX2__)
    std::uint32_t at = 0;
    for (; at + 8 <= n; at += 8)
        FlutterOfLanes<__m256>(lanes, at);
    if (at < n)
        FlutterOfLanes<__m128>(lanes, at);
#else
    WorkOutFlutterByFour(lanes, n);
#endif
}

RunKernels RunKernelsByEight() {
#if defined(__AVX2__)
    return {AddRuns, MoveRunsWith<WorkOutFlutterByEight>};
#else
    return RunKernelsByFour();
#endif
}

} // namespace Engine::FX::Particles
