/*
 * Cuts a piece out of an extent, testing bounds by subtraction so that a huge offset cannot wrap
 * around.
 */
#include "audio/assets/Extent.h"

namespace Engine::Audio::Assets {

std::optional<Extent> SubExtent(const Extent& extent, std::uint64_t offset, std::uint32_t size) {
    const std::uint64_t n = extent.size;
    if (n < offset || n - offset < size)
        return std::nullopt;
    return Extent{extent.resident, extent.file, extent.offset + offset, size};
}

} // namespace Engine::Audio::Assets
