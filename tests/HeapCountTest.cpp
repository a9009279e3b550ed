/*
 * Checks that the allocation counter rises by exactly one for each form of operator new: single
 * and array, throwing and nothrow, default and over-aligned, through expressions and by direct
 * call. Each case runs inside CountedBy, which compares the counter before and after, and frees
 * its block with the matching delete.
 */
#include "HeapCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

// Size and alignment are both 64, so array elements follow each other without padding.
struct alignas(64) WideBlock {
    unsigned char bytes[64];
};

// The allocations one call of `allocate` makes, as the counter sees them; the block is freed again.
template <typename Allocate> std::uint64_t CountedBy(Allocate allocate) {
    // The optional is dereferenced unchecked, so the caller must first make sure that this build
    // counts. Every allocation made during the call is included, not just the one under test.
    const std::uint64_t before = *Karnwick::Testing::HeapAllocations();
    allocate();
    return *Karnwick::Testing::HeapAllocations() - before;
}

TEST(HeapCount, CountsEveryFormOfNewOnceAndFreesWithItsDelete) {
    // Has to come before the first CountedBy, which needs a counter value.
    if (!Karnwick::Testing::HeapAllocations())
        GTEST_SKIP() << "a sanitizer owns the heap in this build";
    constexpr auto align = std::align_val_t{64};
    // Runs inside the counted calls, so these checks must not allocate when they pass, or the
    // count would exceed 1.
    const auto aligned = [](void* block) {
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    };
    EXPECT_EQ(CountedBy([] { delete new int(1); }), 1u);
    EXPECT_EQ(CountedBy([] { delete[] new int[3]; }), 1u);
    EXPECT_EQ(CountedBy([] { delete new (std::nothrow) int(1); }), 1u);
    EXPECT_EQ(CountedBy([] { delete[] new (std::nothrow) int[3]; }), 1u);
    // Over-aligned types take the aligned forms.
    EXPECT_EQ(CountedBy([&] {
                  auto* block = new WideBlock;
                  aligned(block);
                  delete block;
              }),
              1u);
    EXPECT_EQ(CountedBy([&] {
                  auto* blocks = new WideBlock[3];
                  aligned(blocks);
                  delete[] blocks;
              }),
              1u);
    EXPECT_EQ(CountedBy([&] {
                  auto* block = new (std::nothrow) WideBlock;
                  aligned(block);
                  delete block;
              }),
              1u);
    EXPECT_EQ(CountedBy([&] {
                  auto* blocks = new (std::nothrow) WideBlock[3];
                  aligned(blocks);
                  delete[] blocks;
              }),
              1u);
    // The allocation functions called by name, with odd sizes and an alignment above the allocator's own.
    EXPECT_EQ(CountedBy([&] {
                  // Memory from an aligned form must be released with the same alignment, so align
                  // is passed to both calls.
                  void* block = ::operator new(1, align);
                  aligned(block);
                  ::operator delete(block, align);
              }),
              1u);
    EXPECT_EQ(CountedBy([&] {
                  // 100 is not a multiple of 4096, which operator new must accept although some
                  // aligned allocators refuse it. The alignment is checked directly because the
                  // helper only tests for 64.
                  void* block = ::operator new[](100, std::align_val_t{4096}, std::nothrow);
                  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
                  ::operator delete[](block, std::align_val_t{4096}, std::nothrow);
              }),
              1u);
    // A request for zero bytes is still a real allocation: it must return a pointer that can be
    // deleted, and it counts once.
    EXPECT_EQ(CountedBy([] { ::operator delete(::operator new(0)); }), 1u);
}

} // namespace
