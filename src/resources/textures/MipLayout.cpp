/*
 * Chooses the bytes of a decoded record that a renderer uploads. DescribeMipLayout rejects what it
 * can't describe with an empty layout, may skip the largest level, and may then cut the range down
 * to a single level. The result points into the record's pixel vector and copies nothing, so it
 * holds only while that vector stays unchanged.
 */
#include "resources/textures/MipLayout.h"

#include <bit>
#include <limits>

namespace Engine::Resource::Textures {
namespace {

constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

// Bytes of one level; a product that overflows counts as the largest value.
std::uint64_t LevelBytes(std::uint32_t blockClass, std::uint32_t width, std::uint32_t height) {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t c;
    if (blockClass == 0) {
        a = width, b = 4, c = height;
    } else {
        // Sides round up to whole 4 x 4 blocks: a 10 x 5 level of class 1 takes 3 * 8 * 2 = 48
        // bytes.
        a = (static_cast<std::uint64_t>(width) + 3) / 4;
        b = blockClass == 1 ? 8 : 16;
        c = (static_cast<std::uint64_t>(height) + 3) / 4;
    }
    std::uint64_t ab;
    std::uint64_t abc;
    // The callers compare the result with the bytes available, so the largest value fails their
    // check where a wrapped product could pass it.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc))
        return Largest;
    return abc;
}

// A version of 0 marks the layout as unversioned and withholds the key.
MipLayout WithRecord(MipLayout layout, const Texture& record) {
    layout.version = record.version;
    layout.unversioned = record.version == 0;
    layout.key = record.version != 0 ? record.key : 0;
    return layout;
}

} // namespace

MipLayout DescribeMipLayout(const Texture& record, bool interfaceTexture, const MipLayoutOptions& options) {
    if (record.width == 0 || record.height == 0 || record.pixels.empty())
        return {};
    std::uint32_t blockClass;
    switch (record.pixelKind) {
    case PixelsColour32:
        blockClass = 0;
        break;
    case PixelsDxt1:
        blockClass = 1;
        break;
    case PixelsDxt3:
        blockClass = 2;
        break;
    case PixelsDxt5:
        blockClass = 3;
        break;
    default:
        return {};
    }
    const bool chain = (record.flagWord & FlagMipChain) != 0;
    std::uint32_t levels = chain ? std::max<std::uint32_t>(record.mipCount, 1) : 1;
    const std::uint32_t largest = std::max(record.width, record.height);
    // A largest side of 256 has bit width 9 and so allows 9 levels, 256 down to 1; a longer chain
    // is refused.
    const std::uint32_t possible = 1 + static_cast<std::uint32_t>(std::bit_width(largest) - 1);
    if (levels > possible)
        return {};

    std::uint32_t width = record.width;
    std::uint32_t height = record.height;
    std::uint64_t start = 0;
    const std::uint64_t available = record.pixels.size();
    // At least three levels are required, so two or more remain after the drop.
    if (chain && levels >= 3 && !interfaceTexture && !options.fullTextureResolution) {
        const std::uint64_t top = LevelBytes(blockClass, width, height);
        // Keeps start within the pixel bytes; the subtractions from available below would wrap
        // otherwise.
        if (top > available)
            return {};
        start = top;
        --levels;
        width = std::max<std::uint32_t>(width / 2, 1);
        height = std::max<std::uint32_t>(height / 2, 1);
    }

    MipLayout layout;
    const bool fromSmallIndices =
        record.pixelKind == PixelsColour32 && (record.bitDepth == 8 || record.bitDepth == 4);
    if (!interfaceTexture && options.gameIndex == 2 && !fromSmallIndices && chain && levels > 1) {
        const std::uint64_t first = LevelBytes(blockClass, width, height);
        if (first > available - start)
            return {};
        // Only the size shrinks to one level here. The level count still tells the whole chain,
        // and topLevelOnly marks the difference.
        layout.size = first;
        layout.topLevelOnly = true;
    } else {
        layout.size = available - start;
    }
    layout.data = record.pixels.data() + start;
    layout.width = width;
    layout.height = height;
    layout.mipCount = levels;
    layout.blockClass = blockClass;
    return WithRecord(layout, record);
}

} // namespace Engine::Resource::Textures
