// Glyph tables of font textures: "FONTDESC" resources, single-page font files and the multi-page menu
// font file whose page textures are stacked into one atlas.
#pragma once

#include "resources/textures/Texture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Resource::Textures {

inline constexpr std::size_t FontGlyphRecordSize = 23;
inline constexpr std::size_t SinglePageFontHeaderSize = 5248;

// A "FONTDESC" resource for a texture of the given size; a display size of 0 takes the texture's size.
// Malformed input gives the empty descriptor. Reads the current game (the spacing section and the
// trailing bytes differ in the first game).
FontDescriptor ParseFontDescriptor(std::span<const std::uint8_t> resource, std::uint32_t textureWidth,
                                   std::uint32_t textureHeight, std::uint32_t displayWidth,
                                   std::uint32_t displayHeight);
FontDescriptor ParseFontDescriptor(std::span<const std::uint8_t> resource, std::uint32_t textureWidth,
                                   std::uint32_t textureHeight, std::uint32_t displayWidth,
                                   std::uint32_t displayHeight, int gameIndex);

// A single-page font file into a white texture with the coverage in its alpha; out is untouched on failure.
bool DecodeFontTexture(std::span<const std::uint8_t> file, Texture& out);

// The validated head of a multi-page font file: everything up to its code pages.
struct FontFile {
    bool valid = false;
    std::size_t glyphRecords = 0; // offset of the first glyph record
    std::uint32_t glyphCount = 0;
    std::uint8_t sizeValue = 0;
    // Offset of each code page's 256 glyph indexes (u16), or 0 when the page is absent.
    std::array<std::size_t, 256> codePages{};
    // Offset of the trailer, the bytes after the code pages.
    std::size_t trailer = 0;
};

FontFile ParseFontFile(std::span<const std::uint8_t> file);
// The trailer's page count n when the trailer is 19 + 4n bytes long, else 0 (also for an invalid head).
std::size_t FontFilePageCount(std::span<const std::uint8_t> file, const FontFile& font);
// The 16-bit codes, ascending, whose page entry is not 0; empty for an invalid file.
std::vector<std::uint16_t> FontGlyphCodes(std::span<const std::uint8_t> file);
// Stacks the page textures into one atlas with the glyph table: slots 0 to 255 from code page 0, slots
// 128 onwards from the first 32 of glyphCodes (the menu localisation's glyph code list). Fails for a
// trailer other than 19 + 4n bytes, n pages other than the textures given, a trailer page size outside
// 1..1024, unusable textures or a glyph outside its page; out is untouched then.
bool BuildFontTexture(std::span<const std::uint8_t> file, std::span<const Texture* const> pages,
                      std::span<const std::uint16_t> glyphCodes, Texture& out);

} // namespace Engine::Resource::Textures
