// Menu-text bytes and Unicode through the glyph code list and the font settings' code page.
#include "ui/faces/CodePoints.h"

#include "core/config/FontSettings.h"
#include "support/MenuTextsScope.h"
#include "text/GlyphCodeList.h"
#include "ui/faces/FontSets.h"

#include <gtest/gtest.h>

namespace {

using Engine::Text::ByteToCodePoint;
using Engine::Text::DecodeBraceHexEscapes;

class CodePointsTest : public ::testing::Test {
protected:
    void TearDown() override { Engine::UI::ClearFontSets(); }
    Karnwick::Testing::MenuTextsScope texts{1};
};

TEST_F(CodePointsTest, BytesShowTheGlyphCodeListThenTheCodePage) {
    EXPECT_EQ(ByteToCodePoint('A'), 0x41u);
    EXPECT_EQ(ByteToCodePoint(0x80), 0x20ACu) << "the euro sign of code page 1252";
    EXPECT_EQ(ByteToCodePoint(0xE9), 0xE9u);
    Engine::Text::InstallGlyphCodeList({0x0141, 0x0142});
    EXPECT_EQ(ByteToCodePoint(0x80), 0x0141u);
    EXPECT_EQ(ByteToCodePoint(0x81), 0x0142u);
    EXPECT_EQ(ByteToCodePoint(0x82), 0x201Au) << "past the list: the code page";
    EXPECT_EQ(ByteToCodePoint(0x7F), 0x7Fu) << "below 128 the list is not asked";
}

TEST_F(CodePointsTest, BraceEscapesAndCharactersBecomeMenuBytes) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"{4A}", "J"},
        {"a{4a}b", "aJb"},
        {"{E9}t\xC3\xA9", "\xE9t\xE9"},
        {"{4G}", "{4G}"},
        {"{4", "{4"},
        {"x{4A", "x{4A"},
        {"line\nbreak\tand\r", "line\nbreakand"},
        {"\xE2\x82\xAC", "\x80"}, // U+20AC: byte 0x80 of code page 1252
        {"\xE2\x86\x90", "?"},    // U+2190: no byte shows it
        {"\xFF", "?"},            // a malformed sequence decodes to U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBraceHexEscapes(c.in), c.out) << c.in;
    EXPECT_EQ(DecodeBraceHexEscapes(std::string_view("ab\0cd", 5)), "ab") << "a zero byte ends the text";
}

// In the second game 0xB9 is an action placeholder: a character whose first byte it is takes the next byte
// that shows it.
TEST_F(CodePointsTest, PlaceholderBytesAreNeverChosen) {
    Engine::Config::FontSettings settings = Engine::Config::DefaultFontSettings();
    settings.byteMap[0xB9] = 0x0416;
    settings.byteMap[0xC0] = 0x0416;
    settings.byteMap[0xB5] = 0x0417;
    Engine::Config::FontSettingsMap& map = Engine::Config::ConfiguredFontSettings();
    const Engine::Config::FontSettingsMap saved = map;
    map["english"] = settings;
    Engine::Text::TextLanguage english;
    english.name = english.displayName = "English";
    Engine::Text::TextLanguages() = {english};
    Engine::UI::ReloadFontSets();
    EXPECT_EQ(ByteToCodePoint(0xB9), 0x0416u);
    EXPECT_EQ(DecodeBraceHexEscapes("\xD0\x96"), "\xC0");
    EXPECT_EQ(DecodeBraceHexEscapes("\xD0\x97"), "?") << "its only byte is a placeholder";
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(DecodeBraceHexEscapes("\xD0\x97"), "\xB5") << "no placeholder in the first game";
    map = saved;
}

} // namespace
