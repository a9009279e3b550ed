// Device memory: type choice, block sizes, carving and merging, atom rounding, dedicated blocks, the
// spare block and the count of ranges never freed.
#include "FakeBackendFixture.h"

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Memory.h"

#include <algorithm>
#include <array>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags Cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkMemoryPropertyFlags Lazy = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
constexpr std::uint64_t MiB = 1ull << 20;

VkMemoryRequirements Requirements(std::uint64_t size, std::uint64_t alignment = 256,
                                  std::uint32_t bits = ~0u) {
    return VkMemoryRequirements{size, alignment, bits};
}

// Needs no device: each row fills a bare properties table and asks for a type by the first entry
// of the kind's preference list only. An expected -1 therefore means that this one entry finds
// nothing.
TEST(MemoryTypeTest, PreferenceScoresAndTies) {
    struct Case {
        const char* name;
        std::vector<VkMemoryPropertyFlags> types;
        vk::MemoryKind kind;
        std::uint32_t typeBits;
        int chosen; // -1: none
    };
    // Bit i of typeBits admits type i: with 0b10 type 0 is out, so type 1 wins although a tie
    // would go to the lower index. In the staging row both types are host-visible and coherent,
    // and only the missing device-local flag lifts type 1 over type 0.
    const Case cases[] = {
        {"equal scores: the lower index", {DL, DL}, vk::MemoryKind::DeviceLocal, ~0u, 0},
        {"host-visible is avoided for device-local", {DL | HV | HC, DL}, vk::MemoryKind::DeviceLocal, ~0u, 1},
        {"type bits rule types out", {DL, DL}, vk::MemoryKind::DeviceLocal, 0b10, 1},
        {"lazily allocated never qualifies", {DL | Lazy}, vk::MemoryKind::DeviceLocal, ~0u, -1},
        {"mapped: coherent preferred", {DL | HV, DL | HV | HC}, vk::MemoryKind::HostMapped, ~0u, 1},
        {"mapped: the first entry needs device-local", {HV | HC}, vk::MemoryKind::HostMapped, ~0u, -1},
        {"staging avoids device-local", {DL | HV | HC, HV | HC}, vk::MemoryKind::Staging, ~0u, 1},
        {"readback prefers cached",
         {HV | HC, HV | HC | Cached, DL | HV | HC | Cached},
         vk::MemoryKind::Readback,
         ~0u,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VkPhysicalDeviceMemoryProperties properties{};
        properties.memoryTypeCount = static_cast<std::uint32_t>(c.types.size());
        for (std::size_t i = 0; i < c.types.size(); ++i)
            properties.memoryTypes[i].propertyFlags = c.types[i];
        const auto type = vk::ChooseMemoryType(properties, c.typeBits, vk::PreferencesOf(c.kind)[0]);
        EXPECT_EQ(type ? static_cast<int>(*type) : -1, c.chosen);
    }
    // A value that names no kind has an empty preference list, so entry [0] must not be read for
    // it. The unknown-kind row of the failure test expects such a request to allocate nothing.
    EXPECT_TRUE(vk::PreferencesOf(static_cast<vk::MemoryKind>(4)).empty());
}

// Carve rounds the offset up inside a free range, and the bytes skipped by the rounding stay free.
// After 10 bytes at 0, a request for 100 at alignment 64 moves from 10 to 64, which leaves 10 to
// 64 (54 bytes) and 164 to 1024 (860 bytes).
TEST(MemoryBlockTest, FirstFitWithAlignmentGaps) {
    vk::MemoryBlock block;
    block.freeRanges = {{0, 1024}};
    std::uint64_t offset = 0;
    ASSERT_TRUE(vk::MemoryBlock::Carve(block, 10, 1, offset));
    EXPECT_EQ(offset, 0u);
    ASSERT_TRUE(vk::MemoryBlock::Carve(block, 100, 64, offset));
    EXPECT_EQ(offset, 64u);
    ASSERT_EQ(block.freeRanges.size(), 2u);
    EXPECT_EQ(block.freeRanges[0].offset, 10u);
    EXPECT_EQ(block.freeRanges[0].size, 54u);
    EXPECT_EQ(block.freeRanges[1].offset, 164u);
    EXPECT_EQ(block.freeRanges[1].size, 860u);
    ASSERT_TRUE(vk::MemoryBlock::Carve(block, 54, 2, offset)); // exactly fills the gap
    EXPECT_EQ(offset, 10u);
    EXPECT_EQ(block.freeRanges.size(), 1u);
    // One byte more than the last range holds. The refusal must leave the list as it was, since
    // the next call takes all 860 bytes at 164, already a multiple of 4.
    EXPECT_FALSE(vk::MemoryBlock::Carve(block, 861, 1, offset));
    EXPECT_TRUE(vk::MemoryBlock::Carve(block, 860, 4, offset));
    EXPECT_EQ(offset, 164u);
    EXPECT_TRUE(block.freeRanges.empty());
}

// Three adjacent ranges returned in every order merge back into one free range.
TEST(MemoryBlockTest, AdjacentRangesMergeInEveryOrder) {
    // next_permutation visits all six orders only when it starts from the sorted one.
    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        vk::MemoryBlock block;
        block.freeRanges = {{0, 1000}};
        std::uint64_t offsets[3];
        for (std::uint64_t& offset : offsets)
            ASSERT_TRUE(vk::MemoryBlock::Carve(block, 100, 1, offset));
        ASSERT_EQ(block.freeRanges.size(), 1u);
        for (int index : order) {
            // In the order 0, 2, 1 the list goes from {0,100},{300,700} to {0,100},{200,800}, and
            // the last return closes the gap on both sides to give {0,1000}.
            vk::MemoryBlock::Return(block, offsets[index], 100);
            for (std::size_t i = 1; i < block.freeRanges.size(); ++i) {
                const vk::FreeRange& before = block.freeRanges[i - 1];
                // Strictly less, because equal ends mean two ranges that touch. Those must already
                // be one, or a large request could fail although enough adjacent bytes are free.
                EXPECT_LT(before.offset + before.size, block.freeRanges[i].offset) << "sorted and apart";
            }
        }
        ASSERT_EQ(block.freeRanges.size(), 1u);
        EXPECT_EQ(block.freeRanges[0].offset, 0u);
        EXPECT_EQ(block.freeRanges[0].size, 1000u);
    } while (std::next_permutation(order.begin(), order.end()));
}

using MemoryTest = FakeBackendTest;

// Checks the size function by itself and then what the driver is asked for. The rows fit an eighth
// of the heap held between 1 MiB and 64 MiB: 256 MiB gives 32, 4 MiB would give half a MiB and is
// raised to 1, 8192 MiB would give 1024 and is cut to 64.
TEST_F(MemoryTest, BlockSizeFollowsTheHeap) {
    struct Case {
        std::uint64_t heap;
        std::uint64_t block;
    };
    const Case cases[] = {{256 * MiB, 32 * MiB},
                          {4 * MiB, 1 * MiB},
                          {8192 * MiB, 64 * MiB},
                          {1024 * MiB + 1, 64 * MiB},
                          {2 * MiB, 1 * MiB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heap);
        EXPECT_EQ(vk::BlockSizeForHeap(c.heap), c.block);
        // The adapter's memory has to be set before the device is brought up. Each row shuts the
        // device down again, so no block of the previous heap size can serve the next row.
        kit.adapters[0].SetMemory({{DL, 0}}, {c.heap});
        ASSERT_TRUE(BringUpDevice());
        vk::MemoryRange range;
        // 4096 bytes is far below half of even the smallest block, so the request makes a shared
        // block and the driver sees the block's size, not the request's.
        ASSERT_TRUE(vk::AllocateMemory(vk::Context(), Requirements(4096), vk::BufferClass, false, nullptr,
                                       vk::MemoryKind::DeviceLocal, range));
        EXPECT_EQ(kit.allocations.back().size, c.block);
        vk::FreeMemory(vk::Context(), range);
        vk::Shutdown();
    }
}

// The limit is inclusive: 16 MiB of a 32 MiB block is still carved from a shared block, while one
// byte more gets device memory of exactly its own size.
TEST_F(MemoryTest, HalfABlockIsSharedOneByteMoreIsDedicated) {
    kit.adapters[0].SetMemory({{DL, 0}}, {256 * MiB}); // 32 MiB blocks
    ASSERT_TRUE(BringUpDevice());
    vk::DeviceContext& context = vk::Context();
    vk::MemoryRange half;
    ASSERT_TRUE(vk::AllocateMemory(context, Requirements(16 * MiB), vk::BufferClass, false, nullptr,
                                   vk::MemoryKind::DeviceLocal, half));
    EXPECT_FALSE(half.block->dedicated);
    EXPECT_EQ(half.block->size, 32 * MiB);
    EXPECT_EQ(half.mapped, nullptr);

    vk::MemoryRange more;
    ASSERT_TRUE(vk::AllocateMemory(context, Requirements(16 * MiB + 1, 1), vk::BufferClass, false, nullptr,
                                   vk::MemoryKind::DeviceLocal, more));
    EXPECT_TRUE(more.block->dedicated);
    EXPECT_EQ(more.offset, 0u);
    EXPECT_EQ(more.size, 16 * MiB + 1);
    EXPECT_EQ(kit.allocations.back().size, 16 * MiB + 1);
    // Dedicated here means only that the block holds this one range. No image was passed, so the
    // allocation names no resource to the driver, unlike those of the image test further down.
    EXPECT_FALSE(kit.allocations.back().dedicatedInfo);
    // Counted while the shared block is alive too, so the drop by one shows that the dedicated
    // block is released at once and not kept as a spare.
    const std::size_t live = kit.LiveObjects();
    vk::FreeMemory(context, more);
    EXPECT_EQ(kit.LiveObjects(), live - 1) << "a dedicated block goes with its range";
    EXPECT_EQ(more.block, nullptr);
    vk::FreeMemory(context, half);
    vk::FreeMemory(context, half); // an empty record is harmless
    EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
}

// Non-coherent memory is flushed and invalidated in whole atoms, so two ranges must not share one.
// A request of 100 bytes with 64-byte atoms takes two of them, 128 bytes, and its neighbour starts
// right after.
TEST_F(MemoryTest, NonCoherentMappedMemoryRoundsToTheAtom) {
    kit.adapters[0].SetMemory({{DL, 0}, {HV, 1}}, {256 * MiB, 64 * MiB}); // atom size 64
    ASSERT_TRUE(BringUpDevice());
    vk::MemoryRange first;
    vk::MemoryRange second;
    for (vk::MemoryRange* range : {&first, &second})
        ASSERT_TRUE(vk::AllocateMemory(vk::Context(), Requirements(100, 4), vk::BufferClass, false, nullptr,
                                       vk::MemoryKind::Staging, *range));
    EXPECT_EQ(first.size, 128u);
    EXPECT_EQ(second.size, 128u);
    EXPECT_EQ(first.offset % 64, 0u);
    EXPECT_EQ(second.offset, first.offset + 128);
    EXPECT_FALSE(first.coherent);
    ASSERT_NE(first.mapped, nullptr);
    // Both pointers come from one mapping of the block, each moved on by its range's offset, since
    // Vulkan does not allow the same memory object to be mapped twice at a time.
    EXPECT_EQ(static_cast<std::uint8_t*>(second.mapped) - static_cast<std::uint8_t*>(first.mapped), 128);
    vk::FreeMemory(vk::Context(), first);
    vk::FreeMemory(vk::Context(), second);
}

// One empty shared block per list stays; the second to become empty is released.
TEST_F(MemoryTest, OneSpareBlockStaysPerList) {
    kit.adapters[0].SetMemory({{DL, 0}}, {256 * MiB}); // 32 MiB blocks
    ASSERT_TRUE(BringUpDevice());
    vk::DeviceContext& context = vk::Context();
    const std::size_t before = kit.LiveObjects();
    vk::MemoryRange a1, a2, b1;
    // Two requests of half a block fill the first block, so the third needs a second one.
    for (vk::MemoryRange* range : {&a1, &a2, &b1})
        ASSERT_TRUE(vk::AllocateMemory(context, Requirements(16 * MiB), vk::ImageClass, false, nullptr,
                                       vk::MemoryKind::DeviceLocal, *range));
    ASSERT_NE(a1.block, b1.block);
    EXPECT_EQ(a1.block, a2.block);
    EXPECT_EQ(kit.LiveObjects(), before + 2);
    // Kept apart because FreeMemory clears the block pointer in the record.
    vk::MemoryBlock* blockB = b1.block;
    vk::FreeMemory(context, b1);
    EXPECT_EQ(kit.LiveObjects(), before + 2) << "the first empty block stays";
    vk::FreeMemory(context, a1);
    EXPECT_EQ(kit.LiveObjects(), before + 2);
    // Only now does the first block become empty. The other one is already the spare, so the first
    // is released and the list's single entry must be blockB.
    vk::FreeMemory(context, a2);
    EXPECT_EQ(kit.LiveObjects(), before + 1) << "a second empty block goes";
    ASSERT_EQ(vk::Allocator().lists[1].size(), 1u);
    EXPECT_EQ(vk::Allocator().lists[1][0].get(), blockB);
    // Buffers and images never share a block.
    vk::MemoryRange buffer;
    // The kept image block is wholly empty and large enough, yet the buffer must get a block from
    // its own list. With one memory type, list 0 serves buffers and list 1 images.
    ASSERT_TRUE(vk::AllocateMemory(context, Requirements(4096), vk::BufferClass, false, nullptr,
                                   vk::MemoryKind::DeviceLocal, buffer));
    EXPECT_NE(buffer.block, blockB);
    EXPECT_EQ(buffer.block->listIndex, 0u);
    vk::FreeMemory(context, buffer);
}

// Shutdown has to free the device memory itself and report how many ranges were still held. The
// records in held must not be used after it, since the memory behind them is gone.
TEST_F(MemoryTest, RangesStillHeldAtTeardownAreCountedAndFreed) {
    ASSERT_TRUE(BringUpDevice());
    vk::MemoryRange held[2];
    for (vk::MemoryRange& range : held)
        ASSERT_TRUE(vk::AllocateMemory(vk::Context(), Requirements(4096), vk::BufferClass, false, nullptr,
                                       vk::MemoryKind::HostMapped, range));
    EXPECT_EQ(vk::LiveMemoryRanges(), 2u);
    vk::Shutdown();
    EXPECT_EQ(kit.LiveObjects(), 0u) << kit.DescribeLiveObjects();
    EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{"Vulkan: 2 memory ranges outlived their owners"});
}

// In the first row the block allocation fails once, and the retry asks for this request alone and
// succeeds. In the last row the refusal comes from the kind, not from a failing allocation call.
TEST_F(MemoryTest, FailedAllocationsFallBackOrLeaveNothing) {
    struct Case {
        const char* name;
        const char* function;
        int times; // failing calls (0: every call)
        vk::MemoryKind kind;
        bool allocated;
        bool dedicated;
    };
    const Case cases[] = {
        {"a new shared block fails: a dedicated block", "vkAllocateMemory", 1, vk::MemoryKind::DeviceLocal,
         true, true},
        {"device-local everywhere refused", "vkAllocateMemory", 0, vk::MemoryKind::DeviceLocal, false, false},
        {"mapping fails", "vkMapMemory", 0, vk::MemoryKind::HostMapped, false, false},
        {"an unknown kind", "vkCreateBuffer", 0, static_cast<vk::MemoryKind>(7), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BringUpDevice());
        const std::size_t before = kit.LiveObjects();
        // Set after the bring-up and after the count, so start-up is not disturbed and before
        // holds only the device's own objects.
        kit.Fail(c.function, VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, c.times);
        vk::MemoryRange range;
        EXPECT_EQ(vk::AllocateMemory(vk::Context(), Requirements(4096), vk::BufferClass, false, nullptr,
                                     c.kind, range),
                  c.allocated);
        if (c.allocated) {
            EXPECT_EQ(range.block->dedicated, c.dedicated);
            EXPECT_EQ(range.size, 4096u);
            vk::FreeMemory(vk::Context(), range);
        } else {
            EXPECT_EQ(range.block, nullptr);
            EXPECT_EQ(TakeLines("[error]"),
                      std::vector<std::string>{"Vulkan: cannot allocate 4096 bytes of device memory"});
        }
        // Holds for both outcomes: a dedicated block leaves with its range, whereas a shared one
        // would stay as the spare and raise the count. In the mapping row it shows that memory
        // already allocated is released again.
        EXPECT_EQ(kit.LiveObjects(), before);
        kit.Fail(c.function, VK_SUCCESS);
        vk::Shutdown();
    }
}

// A requirement overrides the caller's refusal, even for 4096 bytes. A mere preference counts only
// when the caller allows it and the image needs at least 1 MiB.
TEST_F(MemoryTest, ImagesTakeDedicatedMemoryWhenTheDriverAsks) {
    struct Case {
        const char* name;
        bool requires_;
        bool prefers;
        bool allowed;
        std::uint64_t bytes; // width x height x 4
        bool dedicated;
    };
    const Case cases[] = {
        {"required", true, false, false, 4096, true},
        {"preferred, allowed, 1 MiB", false, true, true, MiB, true},
        {"preferred, allowed, below 1 MiB", false, true, true, MiB - 256, false},
        {"preferred, not allowed", false, true, false, 4 * MiB, false},
        {"neither", false, false, true, 4 * MiB, false},
    };
    ASSERT_TRUE(BringUpDevice());
    vk::DeviceContext& context = vk::Context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.imageRequirements.requiresDedicated = c.requires_;
        kit.imageRequirements.prefersDedicated = c.prefers;
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        // Height 64 at 4 bytes a texel makes one column 256 bytes: 1 MiB gives width 4096, and MiB
        // - 256 gives 4095, the largest image of this height below the limit.
        info.extent = {static_cast<std::uint32_t>(c.bytes / 4 / 64), 64, 1};
        VkImage image = VK_NULL_HANDLE;
        ASSERT_EQ(context.deviceTable.vkCreateImage(context.device, &info, nullptr, &image), VK_SUCCESS);
        vk::MemoryRange range;
        ASSERT_TRUE(vk::BindImageMemory(context, image, c.allowed, range));
        EXPECT_EQ(range.block->dedicated, c.dedicated);
        EXPECT_EQ(kit.allocations.back().dedicatedInfo, c.dedicated);
        EXPECT_EQ(range.block->listIndex % 2, vk::ImageClass);
        vk::FreeMemory(context, range);
        context.deviceTable.vkDestroyImage(context.device, image, nullptr);
    }
    // A failed bind gives the memory back.
    kit.Fail("vkBindImageMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY);
    VkImageCreateInfo info{};
    info.extent = {64, 64, 1};
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(context.deviceTable.vkCreateImage(context.device, &info, nullptr, &image), VK_SUCCESS);
    vk::MemoryRange range;
    // The last row's settings still apply, neither required nor preferred, so the memory came from
    // a shared block. The failed bind must return it and clear the record, while the image stays
    // the caller's to destroy.
    EXPECT_FALSE(vk::BindImageMemory(context, image, true, range));
    EXPECT_EQ(range.block, nullptr);
    EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
    context.deviceTable.vkDestroyImage(context.device, image, nullptr);
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: bind image memory failed (-2)"});
}

} // namespace
