/*
 * Queries the processor's features once and hands out the same constant record afterwards.
 */
#include "core/platform/ProcessorFeatures.h"

namespace Engine::Platform {

const ProcessorFeatures& Processor() {
    // Initialisation of a local static runs once even when threads race to it. Off x86-64 the
    // lambda returns the defaults, all false.
    static const ProcessorFeatures features = [] {
        ProcessorFeatures f;
#if defined(__x86_64__)
        __builtin_cpu_init();
        f.avx = __builtin_cpu_supports("avx") != 0;
        f.avx2 = __builtin_cpu_supports("avx2") != 0;
        f.avx512f = __builtin_cpu_supports("avx512f") != 0;
        f.avx512vl = __builtin_cpu_supports("avx512vl") != 0;
        f.avx512bw = __builtin_cpu_supports("avx512bw") != 0;
        f.sse41 = __builtin_cpu_supports("sse4.1") != 0;
        f.pclmul = __builtin_cpu_supports("pclmul") != 0;
#endif
        return f;
    }();
    return features;
}

} // namespace Engine::Platform
