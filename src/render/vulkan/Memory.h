// Device memory: allocations carved first-fit from large blocks (one list of blocks per memory type and
// resource class), dedicated blocks for large or driver-requested allocations, host-visible blocks
// mapped once for their whole life, and the count of allocations never freed.
#pragma once

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/MemoryTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Render::Vulkan {

struct MemoryBlock;

// Resource classes: a block only ever holds one.
inline constexpr std::uint32_t BufferClass = 0;
inline constexpr std::uint32_t ImageClass = 1;

// One allocation, owned by the buffer, target or texture that holds it.
struct MemoryRange {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t offset = 0;
    std::uint64_t size = 0; // rounded up to the atom size for non-coherent mapped memory
    void* mapped = nullptr; // block mapping + offset; null for memory the host cannot see
    bool coherent = false;  // when false, writes are flushed and reads invalidated
    MemoryBlock* block = nullptr;
};

// A free range of a shared block.
struct FreeRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// One memory object, owned by the allocator's block lists.
struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    void* mapped = nullptr; // the whole block, when the memory type is host-visible
    // Sorted by offset, never adjacent to each other; the vector keeps its capacity, so carving and
    // returning allocate nothing once it has grown to the block's usual fragmentation.
    std::vector<FreeRange> freeRanges;
    std::uint64_t liveCount = 0; // ranges handed out and not freed yet
    std::uint32_t listIndex = 0; // 2 x memory type index + resource class
    bool dedicated = false;      // holds exactly one allocation and goes with it

    // vkAllocateMemory with the chain, then a mapping of the whole block for host-visible types; on
    // failure nothing stays allocated and the result is returned.
    static VkResult Allocate(DeviceContext& context, std::uint32_t typeIndex, std::uint64_t size,
                             const void* next, MemoryBlock& block);
    // First fit in offset order; false when no free range holds size bytes at the alignment.
    static bool Carve(MemoryBlock& block, std::uint64_t size, std::uint64_t alignment, std::uint64_t& offset);
    // Gives a range back, merged with its free neighbours.
    static void Return(MemoryBlock& block, std::uint64_t offset, std::uint64_t size);
    // Frees the memory and removes the block from its list, which destroys it.
    static void Release(DeviceContext& context, MemoryBlock& block);
};

inline constexpr std::size_t MemoryBlockLists = 2 * VK_MAX_MEMORY_TYPES;

// The allocator's state: the adapter's memory properties and the 64 block lists.
struct MemoryAllocator {
    VkPhysicalDeviceMemoryProperties properties{};
    std::array<std::vector<std::unique_ptr<MemoryBlock>>, MemoryBlockLists> lists;
};
MemoryAllocator& Allocator();

// Tries each preference entry of the kind in turn; logs "cannot allocate" and gives false when none
// yields memory. dedicatedInfo is chained only when dedicated is asked for.
bool AllocateMemory(DeviceContext& context, const VkMemoryRequirements& requirements,
                    std::uint32_t resourceClass, bool dedicated,
                    const VkMemoryDedicatedAllocateInfo* dedicatedInfo, MemoryKind kind, MemoryRange& range);
// Device-local memory for the image, bound to it; dedicated when the driver requires it, or prefers it,
// the caller allows it and the image takes at least 1 MiB.
bool BindImageMemory(DeviceContext& context, VkImage image, bool allowPreferredDedicated, MemoryRange& range);
// Returns the range and clears the record; harmless on an empty record.
void FreeMemory(DeviceContext& context, MemoryRange& range);

// Ranges handed out and not freed, over every block.
std::uint64_t LiveMemoryRanges();
// Teardown: frees every block, empties the lists and warns about ranges still held; returns their count.
std::uint64_t ReleaseAllMemory(DeviceContext& context);

} // namespace Engine::Render::Vulkan
