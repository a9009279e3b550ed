/*
 * Fills palette slots from palette resources and turns index pixels into 32-bit colour.
 * ApplyPalette drives the work: it registers the texture and its palette, loads the palette if the
 * slot has no usable colours, links the two slots and expands the levels. The first expansion
 * leaves the indices and their kind in the record, and later palette edits run ExpandIndexedPixels
 * again from those.
 */
#include "resources/textures/Palettes.h"

#include "resources/textures/PixelFormats.h"

namespace Engine::Resource::Textures {

// The total size alone selects the format, counting a 4-byte key before the entries: 52 = 4 + 16 *
// 3 and 772 = 4 + 256 * 3. In the flags, bit 0 goes with 16 entries and bit 1 with four-byte
// entries.
bool ParsePalette(std::span<const std::uint8_t> resource, std::uint32_t key, ParsedPalette& out) {
    std::size_t entries;
    std::size_t entryBytes;
    std::uint16_t flags;
    switch (resource.size()) {
    case 52:
        entries = 16, entryBytes = 3, flags = 0x19;
        break;
    case 68:
    // Of the 256 bytes after the key, only the first 64 are read.
    case 260:
        entries = 16, entryBytes = 4, flags = 0x1B;
        break;
    case 772:
        entries = 256, entryBytes = 3, flags = 0x18;
        break;
    case 1028:
    // Only the 1024 bytes after the key are read; the other 1152 are ignored.
    case 2180:
        entries = 256, entryBytes = 4, flags = 0x1A;
        break;
    default:
        return false;
    }
    // The smallest accepted size is 52, so the key word can be read without another check. A
    // mismatch returns before out is touched.
    if (LoadU32(resource.data()) != key)
        return false;
    out.flagWord = flags;
    out.colours.resize(entries * 4);
    const std::uint8_t* in = resource.data() + 4;
    for (std::size_t i = 0; i < entries; ++i, in += entryBytes) {
        std::uint8_t* colour = out.colours.data() + i * 4;
        colour[0] = in[0];
        colour[1] = in[1];
        colour[2] = in[2];
        colour[3] = entryBytes == 4 ? in[3] : 255;
    }
    return true;
}

bool LoadPalette(ResourceReader& reader, std::uint32_t key) {
    if (!IsValidKey(key))
        return false;
    std::vector<std::uint8_t> bytes;
    if (!reader.ReadResource(key, bytes))
        return false;
    // Parsing goes into a local value, so a bad resource neither registers a palette nor disturbs
    // colours already in the slot.
    ParsedPalette parsed;
    if (!ParsePalette(bytes, key, parsed))
        return false;
    PaletteSlot* palette = PaletteSlotByIndex(RegisterPalette(key, false));
    if (!palette)
        return false;
    palette->flagWord = parsed.flagWord;
    palette->colours = std::move(parsed.colours);
    palette->state |= SlotLoaded;
    return true;
}

bool PaletteColours(const PaletteSlot& palette, std::vector<std::uint32_t>& table) {
    const std::size_t start = (palette.flagWord & PaletteLeadingBlock) ? PaletteLeadingBlockBytes : 0;
    const std::size_t count = (palette.flagWord & Palette16Colours) ? 16 : 256;
    // The start is compared first so that the subtraction can't wrap. A 16-colour palette with the
    // 96-byte block needs 96 + 64 = 160 bytes.
    if (palette.colours.size() < start || palette.colours.size() - start < count * 4)
        return false;
    // OR-ing with 0xFF000000 sets alpha to 255; a palette with alpha uses 0 here and keeps its own
    // values.
    const std::uint32_t opaque = (palette.flagWord & PaletteAlpha) ? 0 : 0xFF000000u;
    table.resize(count);
    const std::uint8_t* in = palette.colours.data() + start;
    for (std::size_t i = 0; i < count; ++i)
        table[i] = LoadU32(in + i * 4) | opaque;
    return true;
}

bool ApplyPalette(ResourceReader& reader, Texture& record) {
    if (record.pixelKind != PixelsIndex8 && record.pixelKind != PixelsIndex4)
        return true;
    const std::uint16_t slotIndex = RegisterKey(record.key, false);
    std::uint16_t paletteIndex = RegisterPalette(record.paletteKey, false);
    std::vector<std::uint32_t> table;
    const PaletteSlot* palette = PaletteSlotByIndex(paletteIndex);
    // A slot may be registered and still have no colours or too few. Only then is the resource
    // read.
    if (!palette || !PaletteColours(*palette, table)) {
        if (!LoadPalette(reader, record.paletteKey))
            return false;
        paletteIndex = RegisterPalette(record.paletteKey, false);
        palette = PaletteSlotByIndex(paletteIndex);
        if (!palette || !PaletteColours(*palette, table))
            return false;
    }
    // The flag and the palette link are what WriteObjectTexturePixels searches for when a palette
    // edit has to reach this texture.
    if (Slot* slot = SlotByIndex(slotIndex)) {
        slot->flagWord = static_cast<std::uint16_t>(slot->flagWord | SlotIndexed);
        LinkPalette(slotIndex, paletteIndex);
        LinkSlot(slotIndex, slotIndex);
    }
    return ExpandIndexedPixels(record, table, true);
}

// Works in two passes: the first checks and adds up the sizes, the second writes a separate buffer
// that replaces the pixels only at the very end. Any early return therefore leaves the record as
// it was.
bool ExpandIndexedPixels(Texture& record, std::span<const std::uint32_t> table, bool first) {
    const std::uint32_t kind = first ? record.pixelKind : record.savedIndexKind;
    if (kind != PixelsIndex8 && kind != PixelsIndex4)
        return false;
    const std::vector<std::uint8_t>& indices = first ? record.pixels : record.indexCopy;

    // Every level's stored bytes must lie inside the indices before anything is allocated.
    std::uint64_t total = 0;
    {
        // Two sets of sides run side by side: the real ones size the output, the padded ones the
        // stored indices. With 8-bit indices, a 16 x 16 chain of 5 levels stores 256 + 4 * 64 =
        // 512 bytes but yields 341 pixels, or 1364 bytes.
        std::uint32_t w = record.width, h = record.height, pw = w, ph = h;
        std::uint64_t at = 0;
        for (std::uint32_t level = 0; level < record.mipCount; ++level) {
            const std::uint64_t size = LevelByteSize(record.formatCode, pw, ph);
            // Earlier levels kept at within the indices, so the subtraction can't wrap.
            if (size == 0 || size > indices.size() - at)
                return false;
            at += size;
            total += static_cast<std::uint64_t>(w) * h * 4;
            w = NextRealSide(w);
            h = NextRealSide(h);
            pw = NextPaddedSide(pw);
            ph = NextPaddedSide(ph);
        }
    }
    // The second pass writes exactly this many bytes, so out needs no check of its own.
    std::vector<std::uint8_t> chain(static_cast<std::size_t>(total));
    std::uint8_t* out = chain.data();
    const std::uint32_t* colours = table.data();
    const std::size_t tableSize = table.size();

    std::uint32_t width = record.width;
    std::uint32_t height = record.height;
    std::uint32_t paddedWidth = width;
    std::uint32_t paddedHeight = height;
    std::uint64_t position = 0;
    for (std::uint32_t level = 0; level < record.mipCount; ++level) {
        const std::uint64_t size = LevelByteSize(record.formatCode, paddedWidth, paddedHeight);
        if (size == 0 || size > indices.size() - position)
            return false;
        const std::uint8_t* levelBytes = indices.data() + position;
        for (std::uint32_t j = 0; j < height; ++j) {
            const std::uint64_t rowStart = static_cast<std::uint64_t>(paddedWidth) * j;
            const std::uint64_t rowLast = rowStart + width - 1;
            // Checking the last pixel of a row covers the whole row. With 4-bit indices two pixels
            // share a byte, hence the halved position.
            if ((kind == PixelsIndex8 ? rowLast : rowLast / 2) >= size)
                return false;
            for (std::uint32_t k = 0; k < width; ++k, out += 4) {
                const std::uint64_t at = rowStart + k;
                std::uint32_t index;
                if (kind == PixelsIndex8) {
                    index = levelBytes[at];
                } else {
                    const std::uint8_t pair = levelBytes[at / 2];
                    // The even pixel sits in the high half: byte 0xA3 gives index 10, then 3.
                    index = (at & 1) ? (pair & 0x0F) : (pair >> 4);
                }
                // An index beyond the table, such as 16 with 16 colours, fails the whole
                // expansion.
                if (index >= tableSize)
                    return false;
                StoreU32(out, colours[index]);
            }
        }
        position += size;
        width = NextRealSide(width);
        height = NextRealSide(height);
        paddedWidth = NextPaddedSide(paddedWidth);
        paddedHeight = NextPaddedSide(paddedHeight);
    }
    // Must come before the pixels and the pixel kind are overwritten below, as this is the last
    // moment both still describe the indices.
    if (first) {
        record.savedIndexKind = kind;
        record.indexCopy = record.pixels;
    }
    record.colourTable.assign(table.begin(), table.end());
    record.pixels = std::move(chain);
    record.pixelKind = PixelsColour32;
    return true;
}

} // namespace Engine::Resource::Textures
