/*
 * Turns a DDS file into a texture record once its 128-byte header, its sides and the exact length
 * of its block data have been checked. The blocks are kept compressed, as stored. The record is
 * built apart and handed to out in the last step, so an early return leaves out alone.
 */
#include "resources/textures/Dds.h"

#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureStore.h"

#include <cstring>

namespace Engine::Resource::Textures {

bool DecodeDds(std::span<const std::uint8_t> image, Texture& out) {
    constexpr std::size_t HeaderBytes = 128;
    if (image.size() <= 127)
        return false;
    const std::uint8_t* p = image.data();
    if (LoadU32(p) != 0x20534444u || LoadU32(p + 4) != 124 || LoadU32(p + 76) != 32 ||
        !(LoadU32(p + 80) & 0x4))
        return false;
    std::uint32_t kind;
    std::uint64_t blockBytes;
    if (std::memcmp(p + 84, "DXT1", 4) == 0)
        kind = PixelsDxt1, blockBytes = 8;
    else if (std::memcmp(p + 84, "DXT3", 4) == 0)
        kind = PixelsDxt3, blockBytes = 16;
    else if (std::memcmp(p + 84, "DXT5", 4) == 0)
        kind = PixelsDxt5, blockBytes = 16;
    else
        return false;
    const std::uint32_t height = LoadU32(p + 12);
    const std::uint32_t width = LoadU32(p + 16);
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
        return false;
    std::uint32_t levels = LoadU32(p + 28);
    if (levels <= 1)
        levels = 1;
    // The largest side, 16384, halves down to 1 in 15 levels.
    if (levels > 15)
        return false;
    std::uint64_t expected = 0;
    // Partial blocks count as whole ones: a 10 x 6 DXT1 level takes 3 x 2 blocks of 8 bytes, 48 in
    // all.
    for (std::uint32_t level = 0, w = width, h = height; level < levels; ++level) {
        expected += ((w + 3ull) / 4) * ((h + 3ull) / 4) * blockBytes;
        w = NextRealSide(w);
        h = NextRealSide(h);
    }
    if (expected != image.size() - HeaderBytes)
        return false;
    std::unique_ptr<Texture> record = NewTexture();
    record->width = width;
    record->height = height;
    record->pixelKind = kind;
    record->mipCount = levels;
    record->pixels.assign(image.begin() + HeaderBytes, image.end());
    AssignTexture(out, std::move(*record));
    return true;
}

} // namespace Engine::Resource::Textures
