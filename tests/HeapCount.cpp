#include "HeapCount.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizer presets compile test code without the sanitizer's checks, so the compiler alone cannot
// tell; the build says so.
#if defined(KARNWICK_SANITIZED_BUILD)
#define KARNWICK_SANITIZED_HEAP 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KARNWICK_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KARNWICK_SANITIZED_HEAP 1
#endif

#ifndef KARNWICK_SANITIZED_HEAP
namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

namespace Karnwick::Testing {

std::optional<std::uint64_t> HeapAllocations() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace Karnwick::Testing

// Out of line, so that the compiler pairs them with each other and not with the malloc and free inside
// them. The nothrow and array forms call these in the standard library.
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
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
#else
namespace Karnwick::Testing {

std::optional<std::uint64_t> HeapAllocations() {
    return std::nullopt;
}

} // namespace Karnwick::Testing
#endif
