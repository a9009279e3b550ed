// Counts the program's heap allocations: a benchmark (or the test program, without sanitizers) that links
// HeapCount.cpp has the global allocation functions replaced by counting ones, and reads the count around
// the work it measures.
#pragma once

#include <cstdint>

namespace Karnwick::Bench {

// Calls of the global allocation functions (operator new and new[], throwing or nothrow, with or without
// an alignment) since the program started.
std::uint64_t HeapAllocations();

} // namespace Karnwick::Bench
