#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

namespace Karnwick::Bench {

std::uint64_t HeapAllocations() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace Karnwick::Bench

// The replacements stay out of line, so that the compiler pairs them with each other and not with the
// malloc and free inside them.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
