/*
 * Hands out device memory by carving ranges from large shared blocks, or by giving a resource a
 * block of its own. AllocateMemory picks a memory type by preference, then a block from the list
 * for that type and resource class; FreeMemory returns the range to its block, merges free space
 * and drops surplus empty blocks. All of this works on the one Allocator() object, whose memory
 * properties must be filled in before the first allocation. ReleaseAllMemory frees whatever blocks
 * remain and reports ranges still in use.
 */
#include "render/vulkan/Memory.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"

#include <algorithm>

namespace Engine::Render::Vulkan {
namespace {

// Free ranges a block starts with room for, so that ordinary fragmentation never reallocates.
constexpr std::size_t ReservedFreeRanges = 16;

// Works for any non-zero alignment, not just powers of two: 100 at alignment 64 gives 163 / 64 =
// 2, hence 128, while 128 stays 128. Zero would divide by zero, so AllocateMemory raises its
// alignments to at least 1.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool IsHostVisible(VkMemoryPropertyFlags flags) {
    return (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

std::vector<std::unique_ptr<MemoryBlock>>& ListOf(const MemoryBlock& block) {
    return Allocator().lists[block.listIndex];
}

// The range keeps a pointer to its block, so a block must not move while ranges live; the lists
// hold them by unique_ptr for that reason. Each call counts one live range, which FreeMemory takes
// off again for shared blocks.
void FillRange(MemoryRange& range, MemoryBlock& block, std::uint64_t offset, std::uint64_t size,
               bool coherent) {
    range.memory = block.memory;
    range.offset = offset;
    range.size = size;
    range.mapped = block.mapped ? static_cast<std::uint8_t*>(block.mapped) + offset : nullptr;
    range.coherent = coherent;
    range.block = &block;
    ++block.liveCount;
}

// A shared block of the list that serves the request, carving a new one when none does; null when the
// new block cannot be allocated or carved.
MemoryBlock* CarveShared(DeviceContext& context, std::uint32_t typeIndex, std::uint32_t listIndex,
                         std::uint64_t size, std::uint64_t alignment, std::uint64_t blockSize,
                         std::uint64_t& offset) {
    auto& list = Allocator().lists[listIndex];
    // First fit across the blocks in list order. Dedicated blocks sit in the same lists and are
    // skipped, since each belongs to a single resource.
    for (const std::unique_ptr<MemoryBlock>& block : list)
        if (!block->dedicated && MemoryBlock::Carve(*block, size, alignment, offset))
            return block.get();
    auto block = std::make_unique<MemoryBlock>();
    block->listIndex = listIndex;
    if (MemoryBlock::Allocate(context, typeIndex, blockSize, nullptr, *block) != VK_SUCCESS)
        return nullptr;
    block->freeRanges.reserve(ReservedFreeRanges);
    block->freeRanges.push_back({0, blockSize});
    // A new block is one free range starting at 0, which suits every alignment, so this fails only
    // when the size exceeds the block. The block is not in a list yet, so ReleaseAllMemory would
    // not find its memory and it is freed here.
    if (!MemoryBlock::Carve(*block, size, alignment, offset)) {
        context.deviceTable.vkFreeMemory(context.device, block->memory, nullptr);
        return nullptr;
    }
    list.push_back(std::move(block));
    return list.back().get();
}

} // namespace

MemoryAllocator& Allocator() {
    static MemoryAllocator allocator;
    return allocator;
}

// Sets the memory handle, size and mapping only on success; the list index, free ranges and
// dedicated flag are left to the caller.
VkResult MemoryBlock::Allocate(DeviceContext& context, std::uint32_t typeIndex, std::uint64_t size,
                               const void* next, MemoryBlock& block) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.pNext = next;
    info.allocationSize = size;
    info.memoryTypeIndex = typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult result = context.deviceTable.vkAllocateMemory(context.device, &info, nullptr, &memory);
    if (result != VK_SUCCESS)
        return result;
    // Vulkan does not allow a memory object to be mapped twice at once, so the whole block is
    // mapped a single time and its ranges share that pointer. Freeing the memory unmaps it
    // implicitly.
    if (IsHostVisible(Allocator().properties.memoryTypes[typeIndex].propertyFlags)) {
        void* mapped = nullptr;
        result = context.deviceTable.vkMapMemory(context.device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (result != VK_SUCCESS) {
            context.deviceTable.vkFreeMemory(context.device, memory, nullptr);
            return result;
        }
        block.mapped = mapped;
    }
    block.memory = memory;
    block.size = size;
    return VK_SUCCESS;
}

// Takes the first free range that still fits after alignment. For a free range at 100 of size 300,
// a request of 64 at alignment 128 starts at 128 and ends at 192, leaving free ranges {100, 28}
// and {192, 208}.
bool MemoryBlock::Carve(MemoryBlock& block, std::uint64_t size, std::uint64_t alignment,
                        std::uint64_t& offset) {
    auto& ranges = block.freeRanges;
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        const std::uint64_t start = it->offset;
        const std::uint64_t end = it->offset + it->size;
        const std::uint64_t aligned = RoundUp(start, alignment);
        // The first test guards the unsigned subtraction: a range from 100 to 120 aligned to 128
        // would otherwise wrap round to a huge size and seem to fit.
        if (end < aligned || end - aligned < size)
            continue;
        const std::uint64_t rest = aligned + size;
        // The range becomes its gap before the aligned start and its rest after the allocation, either
        // of which may be empty; both keep the place of the range in the order.
        if (aligned > start && rest < end) {
            // Shrunk before the insertion, which may reallocate the vector and invalidate the
            // iterator.
            it->size = aligned - start;
            ranges.insert(it + 1, FreeRange{rest, end - rest});
        } else if (aligned > start) {
            it->size = aligned - start;
        } else if (rest < end) {
            *it = FreeRange{rest, end - rest};
        } else {
            ranges.erase(it);
        }
        offset = aligned;
        return true;
    }
    return false;
}

// Keeps the free ranges sorted by offset with no two touching, so space merges back as it is
// freed. With {0, 64} and {128, 64} free, returning 64 bytes at offset 64 joins both sides into
// {0, 192}. The offset and size must be those the range was given.
void MemoryBlock::Return(MemoryBlock& block, std::uint64_t offset, std::uint64_t size) {
    auto& ranges = block.freeRanges;
    // Finds the first free range at or after the offset. Only this one and the one before it can
    // touch the returned space.
    auto next = std::lower_bound(ranges.begin(), ranges.end(), offset,
                                 [](const FreeRange& range, std::uint64_t at) { return range.offset < at; });
    const bool joinsNext = next != ranges.end() && offset + size == next->offset;
    const bool joinsPrevious = next != ranges.begin() && (next - 1)->offset + (next - 1)->size == offset;
    if (joinsPrevious && joinsNext) {
        (next - 1)->size += size + next->size;
        ranges.erase(next);
    } else if (joinsPrevious) {
        (next - 1)->size += size;
    } else if (joinsNext) {
        next->offset = offset;
        next->size += size;
    } else {
        ranges.insert(next, FreeRange{offset, size});
    }
}

// The device memory goes first because erasing the list entry destroys the block that holds the
// handle. The reference passed in is dangling after the erase.
void MemoryBlock::Release(DeviceContext& context, MemoryBlock& block) {
    context.deviceTable.vkFreeMemory(context.device, block.memory, nullptr);
    auto& list = ListOf(block);
    const auto found = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<MemoryBlock>& held) {
        return held.get() == &block;
    });
    if (found != list.end())
        list.erase(found);
}

bool AllocateMemory(DeviceContext& context, const VkMemoryRequirements& requirements,
                    std::uint32_t resourceClass, bool dedicated,
                    const VkMemoryDedicatedAllocateInfo* dedicatedInfo, MemoryKind kind, MemoryRange& range) {
    const VkPhysicalDeviceMemoryProperties& properties = Allocator().properties;
    // Preferences are tried in order, and a failed allocation moves on to the next one. The error
    // is logged only when all have failed, and the range is written only on success.
    for (const MemoryPreference& preference : PreferencesOf(kind)) {
        const std::optional<std::uint32_t> type =
            ChooseMemoryType(properties, requirements.memoryTypeBits, preference);
        if (!type)
            continue;
        const VkMemoryPropertyFlags flags = properties.memoryTypes[*type].propertyFlags;
        const bool coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        std::uint64_t size = requirements.size;
        std::uint64_t alignment = std::max<std::uint64_t>(requirements.alignment, 1);
        // Flushes and invalidations of non-coherent memory work in whole atoms. Rounding both
        // start and size keeps neighbours in a shared block from sharing an atom: with an atom of
        // 64, a request of 100 bytes at alignment 16 becomes 128 at alignment 64.
        if (IsHostVisible(flags) && !coherent) {
            const std::uint64_t atom = std::max<std::uint64_t>(context.nonCoherentAtomSize, 1);
            size = RoundUp(size, atom);
            alignment = std::max(alignment, atom);
        }
        const std::uint64_t blockSize =
            BlockSizeForHeap(properties.memoryHeaps[properties.memoryTypes[*type].heapIndex].size);
        // Each memory type owns two adjacent lists, so type 3 uses 6 and 7 and the classes never
        // share a block. The class must be 0 or 1, or the index would run into the lists of
        // another type.
        const std::uint32_t listIndex = 2 * *type + resourceClass;

        // Only requests of up to half a block are shared: with a 64 MiB block, 32 MiB still is and
        // anything larger gets its own. If sharing fails, the code below tries an allocation of
        // just the needed size, which may succeed where a whole new block did not.
        if (!dedicated && size <= blockSize / 2) {
            std::uint64_t offset = 0;
            if (MemoryBlock* block =
                    CarveShared(context, *type, listIndex, size, alignment, blockSize, offset)) {
                FillRange(range, *block, offset, size, coherent);
                return true;
            }
        }
        auto block = std::make_unique<MemoryBlock>();
        block->listIndex = listIndex;
        block->dedicated = true;
        // The dedicated info names a particular resource, so it is chained only when the caller
        // asked for a dedicated allocation, not when a request merely was too large to share.
        if (MemoryBlock::Allocate(context, *type, requirements.size, dedicated ? dedicatedInfo : nullptr,
                                  *block) != VK_SUCCESS)
            continue;
        auto& list = Allocator().lists[listIndex];
        list.push_back(std::move(block));
        FillRange(range, *list.back(), 0, requirements.size, coherent);
        return true;
    }
    Log::Error(Log::Format("Vulkan: cannot allocate %llu bytes of device memory",
                           static_cast<unsigned long long>(requirements.size)));
    return false;
}

bool BindImageMemory(DeviceContext& context, VkImage image, bool allowPreferredDedicated,
                     MemoryRange& range) {
    VkImageMemoryRequirementsInfo2 query{};
    query.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    query.image = image;
    VkMemoryDedicatedRequirements dedicatedRequirements{};
    dedicatedRequirements.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    requirements.pNext = &dedicatedRequirements;
    context.deviceTable.vkGetImageMemoryRequirements2(context.device, &query, &requirements);

    // A driver's requirement is always followed. Its preference counts only if the caller allows
    // it and the image needs at least 1 MiB: 0xFFFFF is 1048575, so 1048576 bytes is the first
    // size to qualify.
    const bool dedicated = dedicatedRequirements.requiresDedicatedAllocation ||
                           (dedicatedRequirements.prefersDedicatedAllocation && allowPreferredDedicated &&
                            requirements.memoryRequirements.size > 0xFFFFF);
    VkMemoryDedicatedAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    info.image = image;
    if (!AllocateMemory(context, requirements.memoryRequirements, ImageClass, dedicated, &info,
                        MemoryKind::DeviceLocal, range))
        return false;
    if (!CheckResult(context.deviceTable.vkBindImageMemory(context.device, image, range.memory, range.offset),
                     "bind image memory")) {
        // Gives the memory back and clears the caller's range. The image itself is left for the
        // caller to destroy.
        FreeMemory(context, range);
        return false;
    }
    return true;
}

void FreeMemory(DeviceContext& context, MemoryRange& range) {
    // Copied and then cleared, so freeing the same range object again finds a null block and does
    // nothing.
    const MemoryRange freed = range;
    range = {};
    MemoryBlock* block = freed.block;
    if (!block)
        return;
    if (block->dedicated) {
        MemoryBlock::Release(context, *block);
        return;
    }
    MemoryBlock::Return(*block, freed.offset, freed.size);
    if (--block->liveCount > 0)
        return;
    // One empty shared block per list stays as a spare; a second empty one goes.
    for (const std::unique_ptr<MemoryBlock>& other : ListOf(*block))
        if (other.get() != block && !other->dedicated && other->liveCount == 0) {
            // Release erases from the list this loop is walking, so the function must return
            // straight after it.
            MemoryBlock::Release(context, *block);
            return;
        }
}

// Counts shared ranges and dedicated blocks alike, since FillRange adds one for either. Empty
// spare blocks add nothing.
std::uint64_t LiveMemoryRanges() {
    std::uint64_t live = 0;
    for (const auto& list : Allocator().lists)
        for (const std::unique_ptr<MemoryBlock>& block : list)
            live += block->liveCount;
    return live;
}

// Frees every block whether or not it still has live ranges, including the empty spares. Ranges
// still held afterwards point to destroyed blocks and must not be passed to FreeMemory. A result
// of zero means every range was given back first.
std::uint64_t ReleaseAllMemory(DeviceContext& context) {
    std::uint64_t live = 0;
    for (auto& list : Allocator().lists) {
        for (const std::unique_ptr<MemoryBlock>& block : list) {
            context.deviceTable.vkFreeMemory(context.device, block->memory, nullptr);
            live += block->liveCount;
        }
        list.clear();
    }
    if (live > 0)
        Log::Warn(
            Log::Format("Vulkan: %zu memory ranges outlived their owners", static_cast<std::size_t>(live)));
    return live;
}

} // namespace Engine::Render::Vulkan
