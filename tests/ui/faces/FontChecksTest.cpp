// The font checks on DejaVu fonts and on copies of DejaVuSans damaged where stb_truetype would read
// outside the file or its tables. FreeType finds the glyphs the damaged copies change.
#include "ui/faces/FontChecks.h"

#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/TrueTypeFace.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <optional>

namespace {

using Engine::UI::CheckFontFile;
using Engine::UI::CheckGlyph;
using Engine::UI::FontTables;
namespace kt = Karnwick::Testing;
using Bytes = std::vector<std::uint8_t>;

// Font files store numbers high byte first, so 0x12 0x34 reads as 0x1234. The index is not
// checked: the caller must keep `at + 1` inside the bytes.
std::uint32_t Big16(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t Big32(const Bytes& b, std::size_t at) {
    return Big16(b, at) << 16 | Big16(b, at + 2);
}
// Keeps only the low 16 bits of `v` and overwrites two bytes in place, so the file's length and
// every other offset stay as they were.
void PutBig16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void PutBig32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutBig16(b, at, v >> 16);
    PutBig16(b, at + 2, v & 0xFFFF);
}

// The directory record of a table of a plain font file.
std::size_t RecordOf(const Bytes& font, const char (&tag)[5]) {
    // The table count is at offset 4 and the 16-byte records follow a 12-byte header, so record 2
    // starts at 44. `tag + 4` leaves out the literal's closing zero.
    for (std::size_t i = 0; i < Big16(font, 4); ++i)
        if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i)))
            return 12 + 16 * i;
    // This marks the test as failed but does not stop it: the caller goes on with offset 0.
    ADD_FAILURE() << tag << " missing";
    return 0;
}
std::size_t TableOf(const Bytes& font, const char (&tag)[5]) {
    // A record holds the tag, checksum, offset and length, four bytes each, so the offset is at +8
    // and the length at +12.
    return Big32(font, RecordOf(font, tag) + 8);
}

// The glyph of a code point, as FreeType finds it.
std::uint32_t GlyphOf(const Bytes& font, std::uint32_t codePoint) {
    // Returns 0 when the font has no glyph for the code point, which callers must rule out before
    // they damage an outline.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
    const auto glyph = static_cast<std::uint32_t>(FT_Get_Char_Index(face, codePoint));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

// The offset of a glyph's outline from glyf's start (DejaVuSans has long loca entries).
std::size_t LocaEntry(const Bytes& font, std::uint32_t glyph) {
    // The long at head + 50 is the loca format; 1 means four-byte entries, which the `4 * glyph`
    // below relies on.
    EXPECT_EQ(Big16(font, TableOf(font, "head") + 50), 1u);
    // This is where the entry lies in the file, not the value in it: callers read that with Big32.
    // A glyph's outline runs from its own entry to the next glyph's.
    return TableOf(font, "loca") + 4 * std::size_t{glyph};
}

class FontChecks : public ::testing::Test {
protected:
    void TearDown() override { Engine::UI::EndTextFrame(); }
    // Const, so each test damages a copy and the sound font stays at hand for comparison.
    const Bytes sans = kt::ReadFontFile(kt::DejaVuSansPath());
};

// Every glyph of the DejaVu fonts at hand passes: the checks refuse nothing a sound font holds.
TEST_F(FontChecks, SoundFontsPassWithEveryGlyph) {
    // Counted so that a folder without fonts cannot pass by skipping the whole loop.
    int fonts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kt::DejaVuSansPath().parent_path())) {
        if (entry.path().extension() != ".ttf")
            continue;
        SCOPED_TRACE(entry.path().string());
        const Bytes font = kt::ReadFontFile(entry.path());
        const std::optional<FontTables> tables = CheckFontFile(font);
        ASSERT_TRUE(tables.has_value());
        EXPECT_EQ(tables->fontStart, 0u);
        EXPECT_FALSE(tables->IsCff());
        for (std::uint32_t glyph = 0; glyph < tables->glyphCount; ++glyph)
            ASSERT_TRUE(CheckGlyph(font, *tables, glyph)) << glyph;
        // Glyph numbers run from 0 to glyphCount - 1; the count itself is the first one out of
        // range.
        EXPECT_FALSE(CheckGlyph(font, *tables, tables->glyphCount));
        ++fonts;
    }
    EXPECT_GE(fonts, 2);
    for (const bool positioning : {false, true}) {
        const Bytes small = kt::SmallTrueTypeFont(positioning);
        const std::optional<FontTables> tables = CheckFontFile(small);
        ASSERT_TRUE(tables.has_value()) << positioning;
        EXPECT_EQ(tables->glyphCount, 6u);
        for (std::uint32_t glyph = 0; glyph < 6; ++glyph)
            EXPECT_TRUE(CheckGlyph(small, *tables, glyph)) << glyph;
    }
    const Bytes both[] = {sans, kt::ReadFontFile(kt::DejaVuSansMonoPath())};
    const Bytes collection = kt::FontCollection(both);
    const std::optional<FontTables> first = CheckFontFile(collection);
    ASSERT_TRUE(first.has_value());
    // The collection header takes 12 bytes and one four-byte offset per font: 12 + 2 * 4 = 20,
    // where the first font starts.
    EXPECT_EQ(first->fontStart, 20u);
}

TEST_F(FontChecks, FilesCutShortAreRefused) {
    // The end of glyf, not of the file, gives the last cut: one byte less is sure to take a byte
    // from a table.
    const std::size_t glyfEnd = TableOf(sans, "glyf") + Big32(sans, RecordOf(sans, "glyf") + 12);
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{200}, sans.size() / 2, glyfEnd - 1}) {
        const Bytes cut(sans.begin(), sans.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(CheckFontFile(cut).has_value()) << length;
        EXPECT_EQ(Engine::UI::TrueType::CreateFromBytes({cut}), nullptr) << length;
    }
}

// Each case damages one thing stb_truetype would follow out of the file or its table.
TEST_F(FontChecks, DamagedTablesMakeTheFontAbsent) {
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    };
    // The damaged numbers must exceed what the file can hold: 0xFFFF directory records need 12 +
    // 16 * 65535 = 1048572 bytes, and 0xFFFF kern pairs of six bytes need 393210. In hhea, +34 is
    // the count of metrics, and +4 and +6 are ascent and descent; making them equal leaves a
    // height of zero to scale by.
    const Case cases[] = {
        {"a table past the end", [](Bytes& f) { PutBig32(f, RecordOf(f, "hmtx") + 12, 0x7FFFFFFF); }},
        {"a directory longer than the file", [](Bytes& f) { PutBig16(f, 4, 0xFFFF); }},
        {"no cmap", [](Bytes& f) { f[RecordOf(f, "cmap")] = 'x'; }},
        {"a cmap subtable outside the table",
         [](Bytes& f) {
             // After a four-byte cmap header come eight-byte encoding records whose last four
             // bytes are the subtable's offset from cmap's start. All of them are changed, so no
             // record still leads to a sound subtable.
             const std::size_t cmap = TableOf(f, "cmap");
             for (std::size_t i = 0; i < Big16(f, cmap + 2); ++i)
                 PutBig32(f, cmap + 4 + 8 * i + 4, 0x00FFFFF0);
         }},
        {"a format 4 search that runs past its arrays",
         [](Bytes& f) {
             // Every encoding record names the format 4 subtable, whose rangeShift reaches past the table.
             const std::size_t cmap = TableOf(f, "cmap");
             // Zero can stand for "not found", since cmap's own header is at offset 0.
             std::uint32_t format4 = 0;
             for (std::size_t i = 0; i < Big16(f, cmap + 2); ++i)
                 if (Big16(f, cmap + Big32(f, cmap + 4 + 8 * i + 4)) == 4)
                     format4 = Big32(f, cmap + 4 + 8 * i + 4);
             ASSERT_NE(format4, 0u);
             for (std::size_t i = 0; i < Big16(f, cmap + 2); ++i)
                 PutBig32(f, cmap + 4 + 8 * i + 4, format4);
             // Redirecting the records must not itself cause the refusal, or the case would pass
             // without testing rangeShift. A failed ASSERT leaves only this lambda; the test goes
             // on, marked as failed.
             ASSERT_TRUE(CheckFontFile(f).has_value()) << "sound before the damage";
             PutBig16(f, cmap + format4 + 12, 0xFFFE);
         }},
        {"a format 12 subtable with more groups than bytes",
         [](Bytes& f) {
             const std::size_t cmap = TableOf(f, "cmap");
             for (std::size_t i = 0; i < Big16(f, cmap + 2); ++i) {
                 const std::size_t map = cmap + Big32(f, cmap + 4 + 8 * i + 4);
                 // The group count is at +12 and a group takes 12 bytes, so 0x01000000 groups need
                 // 201326592. Without a format 12 subtable nothing would change and the case would
                 // fail, as the font would still be accepted.
                 if (Big16(f, map) == 12)
                     PutBig32(f, map + 12, 0x01000000);
             }
         }},
        {"no horizontal metrics", [](Bytes& f) { PutBig16(f, TableOf(f, "hhea") + 34, 0); }},
        {"no height",
         [](Bytes& f) { PutBig16(f, TableOf(f, "hhea") + 6, Big16(f, TableOf(f, "hhea") + 4)); }},
        {"a GPOS lookup list outside the table",
         [](Bytes& f) { PutBig16(f, TableOf(f, "GPOS") + 8, 0xFFF0); }},
        {"a kern table with more pairs than bytes",
         [](Bytes& f) { PutBig16(f, TableOf(f, "kern") + 10, 0xFFFF); }},
        {"a collection whose font lies outside",
         [](Bytes& f) {
             // The font is copied first because `f` is replaced by a 16-byte collection header.
             // Its only offset, 0x7F000000, points far past the font appended behind it.
             const Bytes font = f;
             f = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0};
             f.insert(f.end(), font.begin(), font.end());
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so that a refusal comes from that case's damage alone.
        Bytes font = sans;
        c.damage(font);
        EXPECT_FALSE(CheckFontFile(font).has_value()) << c.name;
        EXPECT_EQ(Engine::UI::TrueType::CreateFromBytes({font}), nullptr) << c.name;
    }
}

// A glyph whose outline fails its check is missing from its font; a sound copy of the font behind it
// supplies it.
TEST_F(FontChecks, DamagedOutlinesMakeTheGlyphMissing) {
    struct Case {
        const char* name;
        std::uint32_t codePoint;
        void (*damage)(Bytes&, std::uint32_t glyph);
    };
    // The first three cases move the next glyph's loca entry, which makes this outline 8, 24 or -2
    // bytes long; a glyph header alone takes 10. The following glyph's start moves too, so a
    // case's letter must not come directly before 'z', which is expected to stay sound.
    const Case cases[] = {
        {"an outline shorter than its header", U'A',
         [](Bytes& f, std::uint32_t g) { PutBig32(f, LocaEntry(f, g + 1), Big32(f, LocaEntry(f, g)) + 8); }},
        {"points past the loca range", U'B',
         [](Bytes& f, std::uint32_t g) { PutBig32(f, LocaEntry(f, g + 1), Big32(f, LocaEntry(f, g)) + 24); }},
        {"a range that ends before it starts", U'C',
         [](Bytes& f, std::uint32_t g) { PutBig32(f, LocaEntry(f, g + 1), Big32(f, LocaEntry(f, g)) - 2); }},
        {"contour ends that fall", U'B',
         [](Bytes& f, std::uint32_t g) {
             // Contour ends start at +10, after the header, two bytes each. Setting the second to
             // 0 puts it below the first, which needs a glyph of at least two contours.
             const std::size_t outline = TableOf(f, "glyf") + Big32(f, LocaEntry(f, g));
             ASSERT_GE(Big16(f, outline), 2u);
             PutBig16(f, outline + 12, 0);
         }},
        {"a component that is the glyph itself", U'\u00E9',
         [](Bytes& f, std::uint32_t g) {
             // A negative contour count marks a composite. Its first component has flags at +10
             // and a glyph number at +12; naming the glyph itself would make a reader that follows
             // components recurse without end.
             const std::size_t outline = TableOf(f, "glyf") + Big32(f, LocaEntry(f, g));
             ASSERT_EQ(Big16(f, outline) & 0x8000, 0x8000u) << "a composite glyph";
             PutBig16(f, outline + 12, g);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes font = sans;
        // Looked up in the sound font; the cases leave cmap alone, so the number holds for the
        // damaged copy too.
        const std::uint32_t glyph = GlyphOf(sans, c.codePoint);
        ASSERT_NE(glyph, 0u);
        c.damage(font, glyph);
        const std::optional<FontTables> tables = CheckFontFile(font);
        // Outline damage does not refuse the file: only CheckGlyph, asked per glyph, finds it.
        ASSERT_TRUE(tables.has_value());
        EXPECT_FALSE(CheckGlyph(font, *tables, glyph));
        EXPECT_TRUE(CheckGlyph(font, *tables, GlyphOf(sans, U'z')));

        const auto damaged = Engine::UI::TrueType::CreateFromBytes({font});
        ASSERT_NE(damaged, nullptr);
        damaged->SetPixelHeight(20);
        EXPECT_EQ(damaged->Glyph(c.codePoint).valid, 0);
        EXPECT_EQ(damaged->Glyph('z').valid, 1);
        const auto backed = Engine::UI::TrueType::CreateFromBytes({font, sans});
        backed->SetPixelHeight(20);
        // fontIndex is the place in the list given to CreateFromBytes: 0 is the damaged copy, 1
        // the sound one behind it.
        EXPECT_EQ(backed->Glyph(c.codePoint).fontIndex, 1u);
    }
}

} // namespace
