// A buffer with its memory: created, flushed, grown by upload and destroyed by its owning pass.
#pragma once

#include "render/vulkan/Memory.h"

namespace Engine::Render::Vulkan {

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    MemoryRange allocation; // mapped for host-visible kinds
    std::uint64_t capacity = 0;

    // Does not destroy a previous buffer: callers destroy first. On failure a created buffer stays in
    // the record for Destroy.
    static bool Create(Buffer& buffer, DeviceContext& context, std::uint64_t size, VkBufferUsageFlags usage,
                       MemoryKind kind);
    // Makes host writes visible on non-coherent memory (atom-aligned); nothing to do otherwise.
    static bool Flush(Buffer& buffer, DeviceContext& context);
    static void Destroy(Buffer& buffer, DeviceContext& context);
    // Copies the bytes to the start of the buffer and flushes, first growing it (host-mapped, to
    // max(2 x capacity, 64 KiB), doubled until it holds them) when it is too small. Never shrinks.
    static bool Upload(Buffer& buffer, DeviceContext& context, const void* bytes, std::uint64_t length,
                       VkBufferUsageFlags usage);
};

// The range to flush or invalidate for an allocation: its offset rounded down and its end rounded up
// to the atom size; the whole size when the rounded end reaches the block's end.
VkMappedMemoryRange AtomAlignedRange(const MemoryRange& range, std::uint64_t atomSize);

} // namespace Engine::Render::Vulkan
