// Checks of font files before stb_truetype reads them: stb_truetype trusts every offset it finds, so the
// table directory of the file's first font, the tables it reads (cmap, head, hhea, hmtx, maxp, loca, glyf,
// kern, GPOS, CFF) and the structures it follows inside them are checked to lie inside the file, and
// each glyph's outline is checked against its loca range before it is drawn. A font that fails is
// absent, a glyph that fails is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Engine::UI {

// A table as stb_truetype finds it: the first directory record of its tag; offset 0 means absent.
struct FontTable {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool Present() const { return offset != 0; }
    std::uint64_t End() const { return std::uint64_t{offset} + length; }
};

struct FontTables {
    std::uint32_t fontStart = 0;
    FontTable cmap, head, hhea, hmtx, maxp, loca, glyf, kern, gpos, cff;
    std::uint32_t glyphCount = 0;  // maxp's, 0xFFFF without maxp (as stb_truetype takes it)
    std::uint32_t longMetrics = 0; // hhea's count of full horizontal metrics
    std::uint32_t locaFormat = 0;
    bool IsCff() const { return !glyf.Present(); }
};

// The largest font file read.
inline constexpr std::uint64_t FontFileLimit = 256u << 20;

// The offset of the file's first font: 0 for a plain font file, the first entry of a collection; none
// when the bytes are neither.
std::optional<std::uint32_t> FirstFontOffset(std::span<const std::uint8_t> file);
// The first font's tables, when everything stb_truetype reads to set the font up and to look up code
// points, metrics and kerning lies inside the file; none otherwise.
std::optional<FontTables> CheckFontFile(std::span<const std::uint8_t> file);
// Whether a glyph (below the glyph count) can be measured and drawn: its horizontal metrics, its loca
// entries and its outline (components followed, at most 8 deep, without cycles, at most 2^20 points,
// coordinates that stay within 16 bits) lie inside their tables.
bool CheckGlyph(std::span<const std::uint8_t> file, const FontTables& tables, std::uint32_t glyph);
// The same with the caller's scratch room for the outline's point flags, kept between glyphs.
bool CheckGlyph(std::span<const std::uint8_t> file, const FontTables& tables, std::uint32_t glyph,
                std::vector<std::uint8_t>& flags);

} // namespace Engine::UI
