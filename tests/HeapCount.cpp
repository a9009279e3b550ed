#include "HeapCount.h"

// The counting allocation functions are the benchmarks' (bench/HeapCount.cpp), linked into the test
// program only where no sanitizer owns the heap; the sanitizer presets compile test code without the
// sanitizer's checks, so the build says which it is.
#if defined(KARNWICK_SANITIZED_BUILD)
namespace Karnwick::Testing {

std::optional<std::uint64_t> HeapAllocations() {
    return std::nullopt;
}

} // namespace Karnwick::Testing
#else
#include "bench/HeapCount.h"

namespace Karnwick::Testing {

std::optional<std::uint64_t> HeapAllocations() {
    return Karnwick::Bench::HeapAllocations();
}

} // namespace Karnwick::Testing
#endif
