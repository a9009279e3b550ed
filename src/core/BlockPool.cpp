#include "core/BlockPool.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under the address sanitizer every block comes from the heap, so that a use of a freed object is still
// caught rather than landing in a block kept for reuse.
#if defined(__SANITIZE_ADDRESS__)
#define KARNWICK_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARNWICK_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace Engine::Core {
namespace {

std::size_t RoundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

std::size_t BlockBytesOf(std::size_t size, std::size_t alignment) {
    return RoundUp(size < sizeof(void*) ? sizeof(void*) : size, alignment);
}

// Chunks hold at least eight blocks besides their record; larger blocks, and every block where the system
// has no huge pages to ask for, come from the heap.
std::size_t BlocksPerChunkOf(std::size_t blockBytes) {
    if (!BlockPool::UsesChunks())
        return 0;
    const std::size_t count = BlockPool::ChunkBytes / blockBytes;
    return count >= 9 ? count : 0;
}

} // namespace

bool BlockPool::UsesChunks() {
#if defined(__linux__) && !defined(KARNWICK_BLOCKS_FROM_HEAP)
    return true;
#else
    return false;
#endif
}

BlockPool::BlockPool(std::size_t size, std::size_t alignment)
    : alignment_(alignment < alignof(FreeBlock) ? alignof(FreeBlock) : alignment),
      blockBytes_(BlockBytesOf(size, alignment_)), perChunk_(BlocksPerChunkOf(blockBytes_)) {}

BlockPool::~BlockPool() {
#if defined(__linux__)
    while (chunks_) {
        FreeBlock* const chunk = chunks_;
        chunks_ = chunk->next;
        munmap(chunk, ChunkBytes);
    }
#endif
}

void* BlockPool::Allocate() {
    if (perChunk_ == 0)
        return ::operator new (blockBytes_, std::align_val_t{alignment_});
    const std::lock_guard<std::mutex> held(lock_);
    if (!free_)
        AddChunk();
    FreeBlock* const block = free_;
    free_ = block->next;
    return block;
}

void BlockPool::Deallocate(void* block) noexcept {
    if (!block)
        return;
    if (perChunk_ == 0) {
        ::operator delete (block, std::align_val_t{alignment_});
        return;
    }
    const std::lock_guard<std::mutex> held(lock_);
    FreeBlock* const freed = static_cast<FreeBlock*>(block);
    freed->next = free_;
    free_ = freed;
}

void BlockPool::AddChunk() {
#if defined(__linux__)
    // Twice the chunk is mapped and all but one aligned chunk inside it given back.
    void* const mapped =
        mmap(nullptr, 2 * ChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = RoundUp(start, ChunkBytes);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + 2 * ChunkBytes > aligned + ChunkBytes)
        munmap(reinterpret_cast<void*>(aligned + ChunkBytes),
               start + 2 * ChunkBytes - (aligned + ChunkBytes));
    char* const chunk = reinterpret_cast<char*>(aligned);
    madvise(chunk, ChunkBytes, MADV_HUGEPAGE);
    FreeBlock* const record = reinterpret_cast<FreeBlock*>(chunk);
    record->next = chunks_;
    chunks_ = record;
    // Blocks go on the free list so that they are handed out in address order.
    for (std::size_t i = perChunk_ - 1; i >= 1; --i) {
        FreeBlock* const block = reinterpret_cast<FreeBlock*>(chunk + i * blockBytes_);
        block->next = free_;
        free_ = block;
    }
#endif
}

} // namespace Engine::Core
