// How a kind of use picks a Vulkan memory type, and how large the shared blocks of a heap are.
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Engine::Render::Vulkan {

// The kind of use that chooses an allocation's memory type.
enum class MemoryKind : std::uint32_t {
    DeviceLocal = 0,
    HostMapped = 1, // written by the host every frame, read by the device
    Staging = 2,
    Readback = 3,
};

// One entry of a kind's preference list, tried in order.
struct MemoryPreference {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags avoided = 0;
};

// The kind's entries; empty for a value outside the four kinds.
std::span<const MemoryPreference> PreferencesOf(MemoryKind kind);

// The allowed type (typeBits) with every required flag, neither lazily allocated nor protected, that
// scores best (2 per preferred flag, -1 per avoided flag); the lowest index among equals.
std::optional<std::uint32_t> ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                              std::uint32_t typeBits, const MemoryPreference& preference);

// 64 MiB for heaps above 1 GiB, otherwise an eighth of the heap but at least 1 MiB.
std::uint64_t BlockSizeForHeap(std::uint64_t heapSize);

} // namespace Engine::Render::Vulkan
