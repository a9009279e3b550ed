#include "core/platform/HeapRetention.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)

// What a frame of the CPU driver does with a picture-sized buffer, seen by the heap: whether the block got a
// mapping of its own, and whether its bytes stayed with the heap once freed.
struct BlockFate {
    bool mapped = false;
    bool kept = false;
};

BlockFate AllocateAndFree(std::size_t bytes) {
    const std::size_t mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block)
        std::_Exit(3);
    std::memset(block, 1, bytes); // its pages are faulted in, as a frame's writes would
    BlockFate fate;
    fate.mapped = mallinfo2().hblks > mappedBefore;
    std::free(block);
    fate.kept = mallinfo2().fordblks >= bytes;
    return fate;
}

// The settings are the process's own and cannot be read back, so each case runs in a fresh child process
// (the threadsafe style starts the test program again) and leaves this one as it was.
class HeapRetentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        style_ = GTEST_FLAG_GET(death_test_style);
#if defined(KARNWICK_SANITIZED_BUILD)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, style_);
    }

private:
    std::string style_;
};

// A 1600x900 picture and a block just under the mapping threshold come from the heap and stay there after
// they are freed, so the next frame's block finds its pages already in.
TEST_F(HeapRetentionTest, PictureSizedBlocksStayWithTheHeapOnceFreed) {
    for (const std::size_t bytes :
         {std::size_t{1600} * 900 * 4, Engine::Platform::HeapMappingThreshold - 4096}) {
        EXPECT_EXIT(
            {
                if (!Engine::Platform::RetainFreedHeapMemory())
                    std::_Exit(2);
                const BlockFate fate = AllocateAndFree(bytes);
                std::_Exit(!fate.mapped && fate.kept ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << bytes << " bytes";
    }
}

// Without the settings the library maps such a block on its own and hands it back when it is freed: the
// cost the settings remove, and the check that the case above can tell the two apart.
TEST_F(HeapRetentionTest, WithoutTheSettingsAPictureIsMappedAndHandedBack) {
    EXPECT_EXIT(
        {
            const BlockFate fate = AllocateAndFree(std::size_t{1600} * 900 * 4);
            std::_Exit(fate.mapped && !fate.kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Blocks at or above the threshold still get a mapping of their own (and give it back).
TEST_F(HeapRetentionTest, BlocksAboveTheThresholdAreStillMapped) {
    EXPECT_EXIT(
        {
            if (!Engine::Platform::RetainFreedHeapMemory())
                std::_Exit(2);
            const BlockFate fate = AllocateAndFree(Engine::Platform::HeapMappingThreshold + 4096);
            std::_Exit(fate.mapped && !fate.kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#else

TEST(HeapRetentionTest, WithoutTheSettingsNothingChanges) {
    EXPECT_FALSE(Engine::Platform::RetainFreedHeapMemory());
}

#endif

} // namespace
