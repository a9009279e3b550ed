/*
 * Reads the fixed header of a texture resource and turns it into a fresh record.
 * ParseTextureHeader accepts two layouts, OriginFlags maps decode mode and type to the record's
 * origin bits, and NewRecordFromHeader copies both into a new texture whose payload fields keep
 * their defaults.
 */
#include "resources/textures/TextureHeader.h"

#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureStore.h"

namespace Engine::Resource::Textures {

// The output is written only on success, so a failed parse leaves the caller's header as it was.
bool ParseTextureHeader(std::span<const std::uint8_t> resource, std::uint32_t key, TextureHeader& out) {
    if (resource.size() < TextureHeaderSize)
        return false;
    const std::uint8_t* p = resource.data();
    if (LoadU32(p) != key)
        return false;
    TextureHeader header;
    header.key = key;
    header.marked =
        LoadU32(p + 24) == 0xCAD01234u && LoadU32(p + 28) == 0x00FF00FFu && LoadU32(p + 32) == 0xC0DEC0DEu;
    if (header.marked) {
        header.flagWord = LoadU16(p + 8);
        header.type = p[10];
        header.formatByte = p[11];
        // Flag words whose low three bits are 4, without the font or procedural bit, become
        // exactly 6. The other bits are dropped: 0x0C turns into 6 and loses FlagMipChain.
        if ((header.flagWord & 7) == 4 && !(header.flagWord & (FlagFontDescriptor | FlagProcedural)))
            header.flagWord = 6;
    } else {
        const std::uint32_t word = LoadU32(p + 4);
        header.flagWord = static_cast<std::uint16_t>(word & 0xFFFF);
        // The type is the top four bits: the word 0x70000040 gives type 7 and flag word 0x40.
        header.type = static_cast<std::uint8_t>(word >> 28);
        header.formatByte = 0;
    }
    header.width = LoadU16(p + 12);
    header.height = LoadU16(p + 14);
    header.fontDescriptorKey = LoadU32(p + 20);
    out = header;
    return true;
}

std::uint16_t OriginFlags(DecodeMode mode, const TextureHeader& header) {
    std::uint16_t origin = 0;
    switch (mode) {
    case DecodeMode::Full:
        origin = 3;
        break;
    case DecodeMode::Describe:
        switch (header.type) {
        case 4:
        case 5:
        case 7:
        case 9:
        case 10:
            origin = 1;
            break;
        default:
            origin = 5;
            break;
        }
        break;
    case DecodeMode::Complete:
        origin = 2;
        break;
    }
    // Without bit 0x04 an unmarked header is not a placeholder, so Describe decodes its payload
    // too.
    if (!header.marked)
        origin = static_cast<std::uint16_t>(origin & ~0x04);
    return origin;
}

std::unique_ptr<Texture> NewRecordFromHeader(const TextureHeader& header, std::uint16_t origin) {
    std::unique_ptr<Texture> record = NewTexture();
    record->key = header.key;
    record->type = header.type;
    record->formatByte = header.formatByte;
    record->origin = origin;
    record->flagWord = header.flagWord;
    record->width = header.width;
    record->height = header.height;
    return record;
}

} // namespace Engine::Resource::Textures
