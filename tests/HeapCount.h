// Counts the test program's heap allocations where it can: in a build without a sanitizer the global
// allocation functions are replaced by the benchmarks' counting ones (bench/HeapCount.cpp); a sanitizer keeps its own, and
// there the count is unavailable. A test reads it around the work that must not allocate.
#pragma once

#include <cstdint>
#include <optional>

namespace Karnwick::Testing {

// Calls of the global operator new since the program started (aligned forms included); nothing when this
// build does not count them.
std::optional<std::uint64_t> HeapAllocations();

} // namespace Karnwick::Testing
