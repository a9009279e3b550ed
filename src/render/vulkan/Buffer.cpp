/*
 * Manages Vulkan buffers together with the memory bound to them. Create makes the buffer,
 * allocates memory to its requirements and binds the two; Upload builds on Destroy and Create to
 * replace a buffer that is too small, then copies and calls Flush. The capacity field drives this:
 * it stays 0 until a buffer is fully usable, so a half-made one is replaced by the next non-empty
 * upload.
 */
#include "render/vulkan/Buffer.h"

#include "render/vulkan/CheckResult.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::Vulkan {

// With an atom of 64, an offset of 100 and a size of 50, the range starts at 64 and ends at 192,
// giving a size of 128.
VkMappedMemoryRange AtomAlignedRange(const MemoryRange& range, std::uint64_t atomSize) {
    // An atom size of 0 counts as 1, which avoids dividing by zero.
    const std::uint64_t atom = std::max<std::uint64_t>(atomSize, 1);
    const std::uint64_t start = range.offset / atom * atom;
    const std::uint64_t end = (range.offset + range.size + atom - 1) / atom * atom;
    VkMappedMemoryRange flushed{};
    flushed.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    flushed.memory = range.memory;
    flushed.offset = start;
    // Rounding up may carry the end past the block, which Vulkan rejects for an explicit size.
    flushed.size = range.block && end >= range.block->size ? VK_WHOLE_SIZE : end - start;
    return flushed;
}

bool Buffer::Create(Buffer& buffer, DeviceContext& context, std::uint64_t size, VkBufferUsageFlags usage,
                    MemoryKind kind) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!CheckResult(context.deviceTable.vkCreateBuffer(context.device, &info, nullptr, &buffer.buffer),
                     "create buffer"))
        return false;

    // The dedicated requirements are chained into the query, so one call tells both the memory
    // needs and whether the driver insists on an allocation of the buffer's own.
    VkBufferMemoryRequirementsInfo2 query{};
    query.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    query.buffer = buffer.buffer;
    VkMemoryDedicatedRequirements dedicated{};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    requirements.pNext = &dedicated;
    context.deviceTable.vkGetBufferMemoryRequirements2(context.device, &query, &requirements);
    VkMemoryDedicatedAllocateInfo dedicatedInfo{};
    dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicatedInfo.buffer = buffer.buffer;
    if (!AllocateMemory(context, requirements.memoryRequirements, BufferClass,
                        dedicated.requiresDedicatedAllocation == VK_TRUE, &dedicatedInfo, kind,
                        buffer.allocation))
        return false;
    if (!CheckResult(context.deviceTable.vkBindBufferMemory(
                         context.device, buffer.buffer, buffer.allocation.memory, buffer.allocation.offset),
                     "bind buffer memory")) {
        // Only the memory is given back here; the buffer handle stays in the record for Destroy.
        FreeMemory(context, buffer.allocation);
        return false;
    }
    // This is the size asked for, not the possibly larger allocation, and it is set last so that a
    // failure never reports room.
    buffer.capacity = size;
    return true;
}

bool Buffer::Flush(Buffer& buffer, DeviceContext& context) {
    const MemoryRange& allocation = buffer.allocation;
    if (!allocation.block || !allocation.mapped || allocation.coherent)
        return true;
    const VkMappedMemoryRange range = AtomAlignedRange(allocation, context.nonCoherentAtomSize);
    return CheckResult(context.deviceTable.vkFlushMappedMemoryRanges(context.device, 1, &range),
                       "flush mapped memory");
}

// The buffer goes before its memory, and the reset record makes a second call harmless for the
// handle. The GPU must no longer be using it.
void Buffer::Destroy(Buffer& buffer, DeviceContext& context) {
    if (buffer.buffer)
        context.deviceTable.vkDestroyBuffer(context.device, buffer.buffer, nullptr);
    FreeMemory(context, buffer.allocation);
    buffer = {};
}

bool Buffer::Upload(Buffer& buffer, DeviceContext& context, const void* bytes, std::uint64_t length,
                    VkBufferUsageFlags usage) {
    if (length == 0)
        return true;
    if (buffer.capacity < length) {
        // For a capacity of 65,536 and a length of 200,000 this starts at 131,072 and doubles once
        // to 262,144. The old contents aren't carried over.
        std::uint64_t capacity = std::max<std::uint64_t>(2 * buffer.capacity, 65536);
        while (capacity < length)
            capacity *= 2;
        Destroy(buffer, context);
        if (!Create(buffer, context, capacity, usage, MemoryKind::HostMapped))
            return false;
    }
    // Writes through the host mapping, so the buffer must be of a host-visible kind, as growth
    // here makes it.
    std::memcpy(buffer.allocation.mapped, bytes, length);
    return Flush(buffer, context);
}

} // namespace Engine::Render::Vulkan
