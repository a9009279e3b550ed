// The vector instructions this processor runs, looked up once. The wide loops of the engine (skinning,
// particle flutter, child transform pairs, blends, the inspector's ray tests, checksums) choose their
// form by these; every answer is false off x86-64.
#pragma once

namespace Engine::Platform {

struct ProcessorFeatures {
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512vl = false;
    bool avx512bw = false;
    bool sse41 = false;
    bool pclmul = false;
};

const ProcessorFeatures& Processor();

} // namespace Engine::Platform
