/*
 * Checks the one-byte codes of the menu font. Latin-1 keeps its values, Cyrillic has fixed bytes,
 * half-width forms keep their low byte, and a code in the installed glyph list takes 0x80 plus its
 * place there; a code without a glyph becomes 0x7F. DecodePackageText converts UTF-16 to these
 * bytes first and decodes the escapes afterwards. The glyph list is shared state, so the tests
 * hold a MenuTextsScope.
 */
#include "text/MenuTextEncoding.h"
#include "text/GlyphCodeList.h"

#include "support/MenuTextsScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
using namespace std::string_literals;

struct EscapeCase {
    const char* name;
    std::string source;
    std::string decoded;
};

TEST(MenuTextEncoding, DecodesEscapesByTheirRules) {
    const Karnwick::Testing::MenuTextsScope scope(1);
    // The number is decimal and must fit 32 bits: 65409 is 0xFF81 and gives 0x81, 1040 is 0x0410
    // and gives 0xC0. The expected "\0065}" is the octal byte \006 followed by 5}, as an escape
    // ends at its first closing brace. Of two backslashes before an n, the first stays and the
    // second makes the line break.
    const EscapeCase cases[] = {
        {"zero is no code", "{0}", "{0}"},
        {"a letter among the digits", "{12a}", "{12a}"},
        {"no digits", "{}", "{}"},
        {"beyond 32 bits", "{4294967296}", "{4294967296}"},
        {"the largest code has no glyph", "{4294967295}", "\x7F"},
        {"half-width forms keep their low byte", "{65409}", "\x81"},
        {"Cyrillic capital Yo", "{1025}", "\xA8"},
        {"Cyrillic a to ya", "{1040}{1103}", "\xC0\xFF"},
        {"box drawing", "{9563}", "\xB3"},
        {"Latin-1", "{233}", "\xE9"},
        {"two escapes with a blank", "{65} {66}", "A B"},
        {"no closing brace later", "{65 and more", "{65 and more"},
        {"a brace at the end", "x{", "x{"},
        {"a closing brace after other bytes", "{6}5}", "\0065}"},
        {"a line break", "a\\nb", "a\nb"},
        {"a trailing backslash", "end\\", "end\\"},
        {"a backslash before another letter", "\\t\\\\n", "\\t\\\n"},
        {"carriage returns before a line feed", "a\r\r\nb", "a\nb"},
        {"a 0 byte ends the text", "ab\0{65}"s, "ab"},
    };
    for (const EscapeCase& c : cases) {
        const std::string decoded = DecodeMenuTextEscapes(c.source);
        EXPECT_EQ(decoded, c.decoded) << c.name;
        // An escape of two or more bytes gives a single byte, so decoding must not lengthen a
        // text.
        EXPECT_LE(decoded.size(), c.source.size()) << c.name;
    }
}

TEST(MenuTextEncoding, CodesAboveLatinOneTakeTheGlyphCodeListsSlots) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    EXPECT_EQ(DecodeMenuTextEscapes("{8364}"), "\x7F") << "an empty list";
    EXPECT_EQ(MenuFontCode(0x0141), 0x7F);
    EXPECT_EQ(MenuFontCode(0x10000), 0x7F);

    // The place in the list decides the byte: the first code gets 0x80, the second 0x81.
    // Installing the two the other way round swaps their bytes.
    InstallGlyphCodeList({0x20AC, 0x0141});
    EXPECT_EQ(DecodeMenuTextEscapes("{8364}"), "\x80") << "the euro sign first in the list";
    EXPECT_EQ(MenuFontCode(0x0141), 0x81);
    EXPECT_EQ(MenuFontCode(0xA0), 0xA0) << "Latin-1 never refers to the list";
    EXPECT_EQ(MenuTextByteCode(0x81), 0x0141u);
    EXPECT_EQ(MenuTextByteCode(0x82), 0x82u) << "a slot the list does not have";
    EXPECT_EQ(MenuTextByteCode(0xE9), 0xE9u);

    InstallGlyphCodeList({0x0141, 0x20AC});
    EXPECT_EQ(DecodeMenuTextEscapes("{8364}"), "\x81");

    std::vector<std::uint16_t> forty;
    // 0x0100 to 0x0127 are 40 codes; the limit of 32 keeps those up to 0x011F, so 0x0120 is the
    // first one dropped.
    for (std::uint16_t code = 0x0100; code < 0x0128; ++code)
        forty.push_back(code);
    InstallGlyphCodeList(forty);
    ASSERT_EQ(GlyphCodeList().size(), GlyphCodeListLimit);
    EXPECT_EQ(GlyphCodeList().back(), 0x011F);
    InstallGlyphCodeList(GlyphCodeList());
    EXPECT_EQ(GlyphCodeList().size(), GlyphCodeListLimit) << "installing the list into itself";
    EXPECT_EQ(MenuFontCode(0x0120), 0x7F) << "the codes past 32 were dropped";
}

TEST(MenuTextEncoding, PackageTextsConvertThenDecode) {
    const Karnwick::Testing::MenuTextsScope scope(2);
    // 0x0416 lies 6 after 0x0410, hence 0xC0 + 6 = 0xC6; 0xFF81 keeps its low byte, and 0x4E00 has
    // no glyph.
    EXPECT_EQ(WideToMenuText(u"A\u00E9\u0416\uFF81\u4E00"), "A\xE9\xC6\x81\x7F");
    EXPECT_EQ(WideToMenuText(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(DecodePackageText(u"Caf\u00E9\\n{1025}"), "Caf\xE9\n\xA8");
    // The literal spells {1}, which decodes to the byte 1.
    EXPECT_EQ(DecodePackageText(u"{\u0031}"), "\x01") << "escapes are decoded after the conversion";
}

} // namespace
