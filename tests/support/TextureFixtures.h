// Writers of texture, palette, font and DDS resources for tests, and an in-memory resource reader.
#pragma once

#include "resources/textures/ResourceReader.h"
#include "support/ByteWriter.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace Karnwick::Testing {

// The 36-byte texture header in the marked form (markers at 24, 28, 32).
struct TextureHeaderFields {
    std::uint32_t key = 0;
    std::uint8_t type = 0;
    std::uint8_t formatByte = 0;
    std::uint16_t flagWord = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t fontDescriptorKey = 0;
};
ByteWriter TextureHeader(const TextureHeaderFields& fields);
// The plain form: type and flag word in the word at 4, no markers.
ByteWriter PlainTextureHeader(std::uint32_t key, std::uint8_t type, std::uint16_t flagWord,
                              std::uint16_t width, std::uint16_t height);
std::vector<std::uint8_t> TextureResource(const TextureHeaderFields& fields,
                                          std::span<const std::uint8_t> payload);

// Type 1 payload: 18-byte bitmap header, colour map bytes, pixel bytes.
std::vector<std::uint8_t> BitmapPayload(std::uint8_t imageKind, std::uint16_t width, std::uint16_t height,
                                        std::uint8_t bitsPerPixel, std::uint16_t mapLength,
                                        std::uint8_t mapBits, std::span<const std::uint8_t> mapBytes,
                                        std::span<const std::uint8_t> data);
// Type 2 payload: pixel data at 54.
std::vector<std::uint8_t> BitmapFilePayload(std::uint16_t width, std::uint16_t height,
                                            std::uint8_t bitsPerPixel, std::span<const std::uint8_t> data);
// Type 10 resource: header, layout version, format code, size, mip count, optional palette key, data.
std::vector<std::uint8_t> LevelChainResource(std::uint32_t key, std::uint32_t version,
                                             std::uint32_t formatCode, std::uint16_t width,
                                             std::uint16_t height, std::uint8_t mipCount,
                                             std::uint32_t paletteKey, std::span<const std::uint8_t> data);
// Palette resource: the key, then entries of entryBytes (3 or 4), padded with zeros to totalSize.
std::vector<std::uint8_t> PaletteResource(std::uint32_t key, std::span<const std::uint8_t> entryBytes,
                                          std::size_t totalSize);

struct FontDescGlyph {
    std::uint32_t code;
    float left, top, right, bottom;
};
struct FontDescSpacing {
    std::uint32_t code;
    float leftExtra, rightExtra;
};
// "FONTDESC", the spacing word, the glyph section and its terminator, then (when spacing is given) the
// spacing section and its terminator; trailing bytes after everything.
std::vector<std::uint8_t> FontDescriptorResource(std::span<const FontDescGlyph> glyphs,
                                                 std::span<const FontDescSpacing> spacing, bool spacingWord,
                                                 std::span<const std::uint8_t> trailing = {});

// In file order: code, width, height, x and y offset, advance, then the atlas rectangle.
struct FontGlyphRecord {
    std::uint16_t code = 0;
    std::uint8_t width = 0, height = 0;
    std::int8_t xOffset = 0, yOffset = 0;
    std::uint8_t advance = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};
void WriteGlyphRecord(ByteWriter& out, const FontGlyphRecord& glyph);
// A glyph of a multi-page font: its coordinates are offset by the page number.
FontGlyphRecord PageGlyph(float page, float left, float top, float right, float bottom,
                          std::uint8_t advance = 1);
// Single-page font: 224 glyph records for codes 32 to 255 (glyphs[i] for code i + 32), coverage bytes.
std::vector<std::uint8_t> SinglePageFontFile(std::uint8_t sizeValue, std::uint16_t width,
                                             std::uint16_t height, std::span<const FontGlyphRecord> glyphs,
                                             std::span<const std::uint8_t> coverage);
// Multi-page font: glyph records, code pages (empty vector: absent page), page sizes.
struct MultiPageFont {
    std::uint8_t sizeValue = 1;
    std::uint32_t blockLength = 0;
    std::vector<FontGlyphRecord> glyphs;
    std::map<std::uint8_t, std::vector<std::uint16_t>> codePages; // high byte -> 256 glyph indexes
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pageSizes;
};
std::vector<std::uint8_t> MultiPageFontFile(const MultiPageFont& font);

// DDS image: the standard 128-byte header with a four-character code, then data.
std::vector<std::uint8_t> DdsImage(const char (&fourCc)[5], std::uint32_t width, std::uint32_t height,
                                   std::uint32_t mipCount, std::span<const std::uint8_t> data);

// Resources by key; counts reads.
class MemoryResourceReader : public Engine::Resource::Textures::ResourceReader {
public:
    std::map<std::uint32_t, std::vector<std::uint8_t>> resources;
    std::map<std::uint32_t, int> reads;

    bool ReadTexture(std::uint32_t key, Engine::Resource::Textures::DecodeMode,
                     std::vector<std::uint8_t>& out) override {
        return ReadResource(key, out);
    }
    bool ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out) override {
        ++reads[key];
        auto it = resources.find(key);
        if (it == resources.end())
            return false;
        out = it->second;
        return true;
    }
};

// A texture of 32-bit grey pixels in the store for the life of the scope (the store made and destroyed
// with it when there is none).
class StoreTexture {
public:
    StoreTexture(std::uint32_t key, std::uint32_t width = 2, std::uint32_t height = 2);
    ~StoreTexture();
    StoreTexture(const StoreTexture&) = delete;
    StoreTexture& operator=(const StoreTexture&) = delete;

private:
    std::uint32_t key_;
    bool ownStore_;
};

} // namespace Karnwick::Testing
