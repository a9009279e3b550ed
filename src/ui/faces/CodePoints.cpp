/*
 * Converts between single menu bytes and Unicode code points. DecodeBraceHexEscapes keeps no
 * reverse table: it searches the upper bytes through ByteToCodePoint, so both directions follow
 * the same glyph code list and font settings.
 */
#include "ui/faces/CodePoints.h"

#include "core/strings/HexDigits.h"
#include "core/strings/Utf8.h"
#include "text/ActionPlaceholders.h"
#include "text/GlyphCodeList.h"
#include "ui/faces/FontSets.h"

namespace Engine::Text {
namespace {

// "{hh}" at the position: the byte it spells.
std::optional<std::uint32_t> BraceEscape(std::string_view text, std::size_t position) {
    if (text.size() - position < 4 || text[position] != '{' || text[position + 3] != '}')
        return std::nullopt;
    return ParseHexDigits(text.substr(position + 1, 2), 0xFF);
}

} // namespace

std::uint32_t ByteToCodePoint(unsigned char byte) {
    const std::vector<std::uint16_t>& codes = GlyphCodeList();
    // Byte 0x85 reads slot 5; a byte past the end of the list falls through to the code page map.
    if (byte >= 0x80 && static_cast<std::size_t>(byte - 0x80) < codes.size())
        return codes[byte - 0x80u];
    const Config::FontSettings* settings = UI::CurrentFontSettings();
    return (settings ? *settings : Config::DefaultFontSettings()).byteMap[byte];
}

std::string DecodeBraceHexEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (;;) {
        // Escapes are tried before UTF-8 decoding, so "{41}" becomes the one byte 0x41 instead of
        // four characters.
        if (const std::optional<std::uint32_t> escaped = BraceEscape(text, position)) {
            out += static_cast<char>(*escaped);
            position += 4;
            continue;
        }
        const char32_t c = StepUtf8(text, position);
        if (c == 0)
            break;
        if (c == '\n' || (c >= 0x20 && c < 0x80)) {
            out += static_cast<char>(c);
            continue;
        }
        if (c < 0x20)
            continue;
        char byte = '?';
        // The ascending search makes the lowest matching byte win; bytes that ActionForGlyphCode
        // recognises are passed over even when their code point matches.
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const auto candidate = static_cast<unsigned char>(b);
            if (ByteToCodePoint(candidate) == c && !ActionForGlyphCode(candidate)) {
                byte = static_cast<char>(candidate);
                break;
            }
        }
        out += byte;
    }
    return out;
}

} // namespace Engine::Text
