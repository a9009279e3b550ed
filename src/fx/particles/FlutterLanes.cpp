/*
 * Keeps one process-wide flutter width, detected from the processor on first use and replaceable
 * at run time, and does the four-lane work itself.
 */
#include "fx/particles/FlutterLanes.h"

#include "core/platform/ProcessorFeatures.h"
#include "fx/particles/FlutterLanesKernel.h"

#include <atomic>

namespace Engine::FX::Particles {
namespace {

bool RunsOnProcessor(std::uint32_t width) {
#if defined(__x86_64__)
    const Engine::Platform::ProcessorFeatures& processor = Engine::Platform::Processor();
    const bool eight = processor.avx2;
    // The sixteen-lane routine finishes a remainder with 256-bit and 128-bit vectors, and the VL
    // extension is what brings AVX-512 instructions to those sizes.
    const bool sixteen = processor.avx512f && processor.avx512vl;
    return width == 4 || (width == 8 && eight) || (width == 16 && sixteen);
#else
    return width == 4;
#endif
}

std::uint32_t WidestOnProcessor() {
    return RunsOnProcessor(16) ? 16u : RunsOnProcessor(8) ? 8u : 4u;
}

std::atomic<std::uint32_t>& ChosenWidth() {
    static std::atomic<std::uint32_t> width{WidestOnProcessor()};
    return width;
}

} // namespace

void WorkOutFlutterByFour(FlutterLanes& lanes, std::uint32_t n) {
#if defined(__SSE2__)
    // Each pass handles four lanes, so an n that is not a multiple of 4 would also touch lanes
    // past it.
    for (std::uint32_t at = 0; at < n; at += 4)
        FlutterOfLanes<__m128>(lanes, at);
#else
    (void)lanes;
    (void)n;
#endif
}

bool FlutterWidthSupported(std::uint32_t width) {
    return RunsOnProcessor(width);
}

std::uint32_t FlutterWidth() {
    return ChosenWidth().load(std::memory_order_relaxed);
}

void ChooseFlutterWidth(std::uint32_t width) {
    ChosenWidth().store(width != 0 && RunsOnProcessor(width) ? width : WidestOnProcessor(),
                        std::memory_order_relaxed);
}

} // namespace Engine::FX::Particles
