/*
 * Assembles a small TrueType font in memory, reads installed font files, joins fonts into a
 * collection and sets up a private font folder. FontBytes writes big-endian values, from which
 * each table of the small font is built on its own; a directory and the padded tables are then put
 * together. Offsets in the directory count from the start of the file, so joining fonts means
 * moving each of them. The folder class needs the DejaVu files to be installed.
 */
#include "support/TrueTypeFonts.h"

#include "core/config/FontSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Karnwick::Testing {
namespace {

const std::filesystem::path DejaVuFolder = "/usr/share/fonts/truetype/dejavu";

std::uint32_t BigU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void PutBigU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// Big-endian words, as font files hold them.
class FontBytes {
public:
    FontBytes& U16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Negative values wrap to two's complement, so -50 is written as 0xFFCE.
    FontBytes& I16(std::int32_t v) { return U16(static_cast<std::uint16_t>(v)); }
    FontBytes& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    FontBytes& U8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// A simple glyph of on-curve (or, where `onCurve` says so, off-curve) points with 16-bit coordinates.
std::vector<std::uint8_t> SimpleGlyph(const std::vector<std::vector<std::pair<int, int>>>& contours,
                                      bool onCurve = true) {
    // The starting bounds lie outside the coordinates used here, so the first point replaces them;
    // coordinates must stay within -10000 to 10000.
    int xMin = 10000, yMin = 10000, xMax = -10000, yMax = -10000;
    for (const auto& contour : contours)
        for (const auto& [x, y] : contour) {
            xMin = std::min(xMin, x), yMin = std::min(yMin, y);
            xMax = std::max(xMax, x), yMax = std::max(yMax, y);
        }
    FontBytes g;
    g.I16(static_cast<std::int32_t>(contours.size())).I16(xMin).I16(yMin).I16(xMax).I16(yMax);
    // The format stores the index of each contour's last point, counted across the glyph. Starting
    // at -1, two contours of four points give 3 and 7.
    int end = -1;
    for (const auto& contour : contours)
        g.U16(static_cast<std::uint32_t>(end += static_cast<int>(contour.size())));
    g.U16(0); // no instructions
    // Bit 0 marks a point on the curve. With `onCurve` false only the odd points of a contour
    // leave the curve. The other bits stay 0, so every coordinate is a full 16-bit difference.
    for (const auto& contour : contours)
        for (std::size_t i = 0; i < contour.size(); ++i)
            g.U8(onCurve || i % 2 == 0 ? 1 : 0);
    // All x differences come before all y differences, and `previous` carries over from one
    // contour to the next, because the first point of a contour is relative to the last point
    // before it.
    for (const int axis : {0, 1}) {
        int previous = 0;
        for (const auto& contour : contours)
            for (const auto& point : contour) {
                const int value = axis == 0 ? point.first : point.second;
                g.I16(value - previous);
                previous = value;
            }
    }
    // An even length is needed because the loca table stores glyph offsets divided by two.
    while (g.bytes.size() % 2 != 0)
        g.U8(0);
    return g.bytes;
}

} // namespace

std::vector<std::uint8_t> SmallTrueTypeFont(bool positioning) {
    std::vector<std::vector<std::uint8_t>> glyphs(6);
    glyphs[1] = SimpleGlyph({{{100, 0}, {100, 700}, {600, 700}, {600, 0}}});
    glyphs[2] = SimpleGlyph({{{50, 0}, {350, 700}, {650, 0}}});
    FontBytes composite;
    composite.I16(-1).I16(100).I16(0).I16(500).I16(350);
    // The flags say that the two byte arguments are an x and y offset and that one scale follows.
    // The scale has 14 fraction bits, so 0x2000 is 0.5.
    composite.U16(0x0002 | 0x0008).U16(1).U8(0).U8(0).U16(0x2000); // XY bytes, scale 0.5
    glyphs[3] = composite.bytes;
    // The inner contour runs opposite to the outer one, so a non-zero winding fill leaves it
    // empty.
    glyphs[4] = SimpleGlyph(
        {{{100, 0}, {100, 700}, {600, 700}, {600, 0}}, {{200, 100}, {500, 100}, {500, 600}, {200, 600}}});
    glyphs[5] = SimpleGlyph({{{300, 0}, {0, 350}, {300, 700}, {600, 350}}}, false);

    FontBytes glyf, loca;
    // Glyph 0 has no bytes, so its offset equals that of glyph 1. The extra entry after the loop
    // marks where the last glyph ends.
    for (const std::vector<std::uint8_t>& glyph : glyphs) {
        loca.U16(static_cast<std::uint32_t>(glyf.bytes.size() / 2));
        glyf.bytes.insert(glyf.bytes.end(), glyph.begin(), glyph.end());
    }
    loca.U16(static_cast<std::uint32_t>(glyf.bytes.size() / 2));

    FontBytes head;
    head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(1000);
    // The second 0 from the end selects the short loca format, matching the halved offsets above.
    head.U32(0).U32(0).U32(0).U32(0).I16(0).I16(-200).I16(700).I16(800).U16(0).U16(8).I16(2).I16(0).I16(0);
    FontBytes hhea;
    hhea.U32(0x00010000).I16(800).I16(-200).I16(0).U16(700).I16(0).I16(0).I16(650).I16(1).I16(0).I16(0);
    hhea.I16(0).I16(0).I16(0).I16(0).I16(0).U16(6);
    FontBytes hmtx;
    for (const int advance : {500, 700, 700, 400, 700, 600})
        hmtx.U16(static_cast<std::uint32_t>(advance)).I16(0);
    FontBytes maxp;
    maxp.U32(0x00005000).U16(6);
    // A format 4 map: "A".."E" to glyphs 1..5 by a delta, then the closing segment.
    FontBytes cmap;
    cmap.U16(0).U16(1).U16(3).U16(1).U32(12);
    cmap.U16(4).U16(32).U16(0).U16(4).U16(4).U16(1).U16(0);
    // The delta is -0x40, so "B" (0x42) gives glyph 2. In the closing segment 0xFFFF plus 1 wraps
    // to glyph 0.
    cmap.U16(0x45).U16(0xFFFF).U16(0).U16(0x41).U16(0xFFFF).I16(1 - 0x41).I16(1).U16(0).U16(0);
    FontBytes kern;
    kern.U16(0).U16(1).U16(0).U16(20).U16(1).U16(1).U16(6).U16(0).U16(0).U16(1).U16(2).I16(-50);
    FontBytes gpos;
    // Header, lookup list, a pair-adjustment lookup with one subtable: format 1, coverage of glyph 1,
    // one pair set whose pair (1, 2) moves the advance by -50.
    gpos.U16(1).U16(0).U16(0).U16(0).U16(10);
    gpos.U16(1).U16(4);
    gpos.U16(2).U16(0).U16(1).U16(8);
    // Value format 4 means that only the first glyph's advance is stored, and 0 that the second
    // has no value. The offsets 12 and 18 count from the start of this subtable.
    gpos.U16(1).U16(12).U16(4).U16(0).U16(1).U16(18);
    gpos.U16(1).U16(1).U16(1);   // the coverage: format 1, one glyph, glyph 1
    gpos.U16(1).U16(2).I16(-50); // the pair set: one pair, glyph 2, advance -50

    struct Table {
        const char* tag;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Table> tables;
    // The directory must be sorted by tag, and capitals come before small letters. The kern table
    // is written in both cases.
    if (positioning)
        tables.push_back({"GPOS", gpos.bytes});
    tables.push_back({"cmap", cmap.bytes});
    tables.push_back({"glyf", glyf.bytes});
    tables.push_back({"head", head.bytes});
    tables.push_back({"hhea", hhea.bytes});
    tables.push_back({"hmtx", hmtx.bytes});
    tables.push_back({"kern", kern.bytes});
    tables.push_back({"loca", loca.bytes});
    tables.push_back({"maxp", maxp.bytes});
    FontBytes font;
    const auto count = static_cast<std::uint32_t>(tables.size());
    // The search fields fit eight or nine tables: 128 is 16 times 8, the largest power of two not
    // above the count, and 3 is its logarithm.
    font.U32(0x00010000).U16(count).U16(128).U16(3).U16(count * 16 - 128);
    std::uint32_t offset = 12 + 16 * count;
    for (const Table& table : tables) {
        font.bytes.insert(font.bytes.end(), table.tag, table.tag + 4);
        font.U32(0).U32(offset).U32(static_cast<std::uint32_t>(table.bytes.size()));
        // Must round just as the padding loop below does: a table of 18 bytes moves the next
        // offset by 20, while its recorded length stays 18.
        offset += static_cast<std::uint32_t>((table.bytes.size() + 3) / 4 * 4);
    }
    for (const Table& table : tables) {
        font.bytes.insert(font.bytes.end(), table.bytes.begin(), table.bytes.end());
        while (font.bytes.size() % 4 != 0)
            font.U8(0);
    }
    return font.bytes;
}

std::filesystem::path DejaVuSansPath() {
    return DejaVuFolder / "DejaVuSans.ttf";
}

std::filesystem::path DejaVuSansMonoPath() {
    return DejaVuFolder / "DejaVuSansMono.ttf";
}

std::vector<std::uint8_t> ReadFontFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A failed expectation doesn't stop the function; the unopened stream then yields an empty
    // vector.
    EXPECT_TRUE(file) << path << " is missing (fonts-dejavu-core)";
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each font must hold a complete table directory, since the table count and the offsets are read
// from it.
std::vector<std::uint8_t> FontCollection(std::span<const std::vector<std::uint8_t>> fonts) {
    const std::size_t header = 12 + 4 * fonts.size();
    std::vector<std::uint8_t> out(header, 0);
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    PutBigU32(out, 4, 0x00010000u);
    PutBigU32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        while (out.size() % 4 != 0)
            out.push_back(0);
        const auto start = static_cast<std::uint32_t>(out.size());
        PutBigU32(out, 12 + 4 * i, start);
        std::vector<std::uint8_t> font = fonts[i];
        const std::size_t tables = std::size_t{font[4]} << 8 | font[5];
        for (std::size_t t = 0; t < tables; ++t)
            PutBigU32(font, 12 + 16 * t + 8, BigU32(font, 12 + 16 * t + 8) + start);
        out.insert(out.end(), font.begin(), font.end());
    }
    return out;
}

// folder_ is declared before data_, so its path exists when the variable is set. The index is
// reset last, once the font is in place; a missing source font makes copy_file throw.
SystemFontFolder::SystemFontFolder() : data_("XDG_DATA_HOME", folder_.Path().string()) {
    std::filesystem::create_directories(Fonts());
    std::filesystem::copy_file(DejaVuSansPath(), Fonts() / "DejaVuSans.ttf");
    Engine::Config::ResetSystemFontIndexForTesting();
}

SystemFontFolder::~SystemFontFolder() {
    Engine::Config::ResetSystemFontIndexForTesting();
}

} // namespace Karnwick::Testing
