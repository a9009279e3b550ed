/*
 * Turns a kind of use into an ordered list of flag preferences, scores the adapter's memory types
 * against one preference at a time, and sizes shared blocks from the heap they come from. A caller
 * walks the entries of PreferencesOf in order and hands each to ChooseMemoryType, moving on when
 * no type qualifies. Results depend only on the arguments and the constant tables, so no order of
 * calls matters.
 */
#include "render/vulkan/MemoryTypes.h"

#include <algorithm>
#include <bit>

namespace Engine::Render::Vulkan {
namespace {

constexpr VkMemoryPropertyFlags DeviceLocalBit = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HostVisibleBit = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HostCoherentBit = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags HostCachedBit = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Entries read required, preferred, avoided. The last one requires nothing, so a resource whose
// typeBits rule out device-local types can still be placed.
constexpr MemoryPreference DeviceLocalEntries[] = {{DeviceLocalBit, 0, HostVisibleBit},
                                                   {0, 0, HostVisibleBit}};
constexpr MemoryPreference HostMappedEntries[] = {{DeviceLocalBit | HostVisibleBit, HostCoherentBit, 0},
                                                  {HostVisibleBit, HostCoherentBit, 0}};
constexpr MemoryPreference StagingEntries[] = {{HostVisibleBit, HostCoherentBit, DeviceLocalBit}};
constexpr MemoryPreference ReadbackEntries[] = {
    {HostVisibleBit, HostCoherentBit | HostCachedBit, DeviceLocalBit}};

} // namespace

std::span<const MemoryPreference> PreferencesOf(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::DeviceLocal:
        return DeviceLocalEntries;
    case MemoryKind::HostMapped:
        return HostMappedEntries;
    case MemoryKind::Staging:
        return StagingEntries;
    case MemoryKind::Readback:
        return ReadbackEntries;
    }
    return {};
}

std::optional<std::uint32_t> ChooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties,
                                              std::uint32_t typeBits, const MemoryPreference& preference) {
    constexpr VkMemoryPropertyFlags excluded =
        VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT | VK_MEMORY_PROPERTY_PROTECTED_BIT;
    std::optional<std::uint32_t> best;
    int bestScore = 0;
    const std::uint32_t count = std::min<std::uint32_t>(properties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    for (std::uint32_t index = 0; index < count; ++index) {
        const VkMemoryPropertyFlags flags = properties.memoryTypes[index].propertyFlags;
        if ((typeBits & (1u << index)) == 0 || (flags & preference.required) != preference.required ||
            (flags & excluded) != 0)
            continue;
        // For Readback, a coherent and cached type scores 4, the same type in device-local memory
        // 3, and a coherent uncached one 2. A score can be -1, below the initial bestScore, so an
        // empty best is what admits the first candidate.
        const int score =
            2 * std::popcount(flags & preference.preferred) - std::popcount(flags & preference.avoided);
        if (!best || score > bestScore) {
            best = index;
            bestScore = score;
        }
    }
    return best;
}

std::uint64_t BlockSizeForHeap(std::uint64_t heapSize) {
    constexpr std::uint64_t largest = 0x4000000; // 64 MiB
    constexpr std::uint64_t smallest = 0x100000; // 1 MiB
    if (heapSize > 0x40000000)
        return largest;
    // A 256 MiB heap gives 32 MiB blocks; an eighth of a 4 MiB heap would be 512 KiB and is raised
    // to 1 MiB.
    return std::max(heapSize / 8, smallest);
}

} // namespace Engine::Render::Vulkan
