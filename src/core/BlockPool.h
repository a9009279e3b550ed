// Blocks of one size for objects that are many, long-lived and walked every step. On Linux the blocks are
// carved from 2 MiB chunks, aligned to 2 MiB, that the system is asked to back with huge pages: a loop over
// thousands of such objects then needs one address translation per chunk instead of one per object (a
// 3 KiB object takes a 4 KiB page of its own nearly every time). Elsewhere, under the address sanitizer,
// and for blocks too large to share a chunk, blocks come from the heap.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace Engine::Core {

// Freed blocks are kept for reuse, the last freed first; chunks go back to the system only when the pool
// is destroyed, which must come after every block was freed. Thread-safe.
class BlockPool {
public:
    static constexpr std::size_t ChunkBytes = std::size_t{2} << 20;

    // Blocks of at least size bytes on an alignment boundary (a power of two).
    BlockPool(std::size_t size, std::size_t alignment);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Whether pools carve chunks here (Linux, without the address sanitizer).
    static bool UsesChunks();

    // A block; throws std::bad_alloc when the system has no memory for it.
    void* Allocate();
    void Deallocate(void* block) noexcept;

    // The distance between two blocks of one chunk, and how many blocks a chunk holds (0 when blocks come
    // from the heap). A chunk's first block place holds the chunk's own record.
    std::size_t BlockBytes() const { return blockBytes_; }
    std::size_t BlocksPerChunk() const { return perChunk_; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // Maps one more chunk and puts its blocks on the free list (with the lock held).
    void AddChunk();

    const std::size_t alignment_;
    const std::size_t blockBytes_;
    const std::size_t perChunk_;
    std::mutex lock_;
    FreeBlock* free_ = nullptr;
    FreeBlock* chunks_ = nullptr; // each chunk's first block place links to the chunk mapped before it
};

// An allocator for std::allocate_shared that takes single elements from one process-wide pool per element
// type, which is never destroyed (blocks may still be freed while statics are destroyed).
template <class T> struct PooledAllocator {
    using value_type = T;

    PooledAllocator() noexcept = default;
    template <class U> PooledAllocator(const PooledAllocator<U>&) noexcept {}

    static BlockPool& Pool() {
        static BlockPool& pool = *new BlockPool(sizeof(T), alignof(T));
        return pool;
    }
    T* allocate(std::size_t n) {
        if (n == 1)
            return static_cast<T*>(Pool().Allocate());
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
    }
    void deallocate(T* block, std::size_t n) noexcept {
        if (n == 1)
            Pool().Deallocate(block);
        else
            ::operator delete (block, std::align_val_t{alignof(T)});
    }
    template <class U> bool operator==(const PooledAllocator<U>&) const noexcept { return true; }
};

} // namespace Engine::Core
