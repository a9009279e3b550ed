#include "core/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Engine::Core::BlockPool;

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Block sizes are the size rounded up to the alignment (at least a pointer's); a 2 MiB chunk holds
// floor(2,097,152 / block) places, one of them the chunk's record, and blocks that leave fewer than nine
// places come from the heap.
TEST(BlockPool, BlockSizesAndChunkPlaces) {
    if (!BlockPool::UsesChunks())
        GTEST_SKIP() << "blocks come from the heap here";
    struct Case {
        std::size_t size;
        std::size_t alignment;
        std::size_t block;
        std::size_t places;
    } const cases[] = {
        {3200, 64, 3200, 655},    // 2,097,152 / 3,200 = 655.36
        {3201, 64, 3264, 642},    // 51 lines; 2,097,152 / 3,264 = 642.5
        {1, 1, 8, 262144},        // a pointer's size and alignment at least
        {24, 16, 32, 65536},      // 2,097,152 / 32
        {200000, 16, 200000, 10}, // 10.48
        {233016, 1, 233016, 9},   // 9 x 233,016 = 2,097,144
        {233017, 1, 233024, 0},   // 9 x 233,024 = 2,097,216: from the heap
        {300000, 64, 300032, 0},  // 6.99: from the heap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const BlockPool pool(c.size, c.alignment);
        EXPECT_EQ(pool.BlockBytes(), c.block);
        EXPECT_EQ(pool.BlocksPerChunk(), c.places);
    }
}

// The blocks of a chunk are handed out in address order after the chunk's record, inside one 2 MiB-aligned
// chunk; the next block opens another chunk, and a freed block is the next one handed out.
TEST(BlockPool, BlocksFillAlignedChunksInOrder) {
    if (!BlockPool::UsesChunks())
        GTEST_SKIP() << "blocks come from the heap here";
    BlockPool pool(100000, 64); // 100,032-byte blocks, 20 places, 19 blocks a chunk
    ASSERT_EQ(pool.BlocksPerChunk(), 20u);
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(pool.Allocate());
    const std::uintptr_t chunk = Address(blocks[0]) - 100032;
    EXPECT_EQ(chunk % BlockPool::ChunkBytes, 0u);
    for (std::size_t i = 0; i < 19; ++i) {
        EXPECT_EQ(Address(blocks[i]), chunk + (i + 1) * 100032) << i;
        EXPECT_EQ(Address(blocks[i]) % 64, 0u);
        // Each block is the caller's to the last byte; its neighbours keep what was written into them.
        std::memset(blocks[i], static_cast<int>(i + 1), 100032);
    }
    for (std::size_t i = 0; i < 19; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
        EXPECT_EQ(bytes[0], i + 1);
        EXPECT_EQ(bytes[100031], i + 1);
    }
    EXPECT_LT(Address(blocks[18]) + 100032, chunk + BlockPool::ChunkBytes + 1);
    const std::uintptr_t second = Address(blocks[19]) - 100032;
    EXPECT_NE(second, chunk);
    EXPECT_EQ(second % BlockPool::ChunkBytes, 0u);

    pool.Deallocate(blocks[7]);
    pool.Deallocate(blocks[3]);
    EXPECT_EQ(pool.Allocate(), blocks[3]);
    EXPECT_EQ(pool.Allocate(), blocks[7]);
    EXPECT_EQ(Address(pool.Allocate()), second + 2 * 100032);
    pool.Deallocate(nullptr);
}

struct Counted {
    static inline int alive = 0;
    alignas(64) unsigned char bytes[3000] = {};
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

// allocate_shared takes the object and its count from the element type's pool: two objects made in a row lie
// one block apart, the object is destroyed with its last reference, and its block is the next one handed out.
TEST(BlockPool, SharedObjectsComeFromThePool) {
    using Allocator = Engine::Core::PooledAllocator<Counted>;
    std::shared_ptr<Counted> a = std::allocate_shared<Counted>(Allocator{});
    std::shared_ptr<Counted> b = std::allocate_shared<Counted>(Allocator{});
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(Address(a.get()) % 64, 0u);
    const std::uintptr_t at = Address(a.get());
    if (BlockPool::UsesChunks()) {
        // The control block and the object share one pooled block: b's lies one block further on.
        EXPECT_GE(Address(b.get()) - at, sizeof(Counted));
        EXPECT_LT(Address(b.get()) - at, sizeof(Counted) + 128);
        EXPECT_EQ(at / BlockPool::ChunkBytes, Address(b.get()) / BlockPool::ChunkBytes);
    }
    a.reset();
    EXPECT_EQ(Counted::alive, 1);
    std::shared_ptr<Counted> c = std::allocate_shared<Counted>(Allocator{});
    if (BlockPool::UsesChunks())
        EXPECT_EQ(Address(c.get()), at);
    // More than one element at a time comes from the heap.
    Allocator allocator;
    Counted* three = allocator.allocate(3);
    EXPECT_EQ(Address(three) % 64, 0u);
    allocator.deallocate(three, 3);
    b.reset();
    c.reset();
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
