#include "text/MenuTextEncoding.h"

#include "text/GlyphCodeList.h"

namespace Engine::Text {
namespace {

constexpr unsigned char MissingGlyph = 0x7F;

struct FixedByte {
    std::uint16_t code;
    unsigned char byte;
};

// The box-drawing characters and the two letters Yo of a Cyrillic menu font; the letters A to ya follow
// as 0xC0 to 0xFF.
constexpr FixedByte CyrillicFixedBytes[] = {
    {0x0401, 0xA8}, {0x0451, 0xB8}, {0x2524, 0xB9}, {0x252C, 0xBA}, {0x2534, 0xBB}, {0x253C, 0xBC},
    {0x2550, 0xBD}, {0x2551, 0xBE}, {0x2552, 0xB6}, {0x2553, 0xB5}, {0x255B, 0xB3},
};

bool IsEscapeDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the code escape that opens at text[open] ("{" digits "}"), with the position of its
// closing brace; 0 when it is not one (no closing brace, no digits, another byte, beyond 32 bits, 0).
// Only the digits are scanned: the first byte after them must be the closing brace.
std::uint32_t CodeEscape(std::string_view text, std::size_t open, std::size_t& close) {
    std::uint64_t value = 0;
    std::size_t i = open + 1;
    for (; i < text.size() && IsEscapeDigit(text[i]); ++i) {
        if (value <= 0xFFFFFFFFu)
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == open + 1 || i == text.size() || text[i] != '}' || value > 0xFFFFFFFFu)
        return 0;
    close = i;
    return static_cast<std::uint32_t>(value);
}

} // namespace

bool HasFixedMenuByte(std::uint32_t code) {
    if (code >= 0x0410 && code <= 0x044F)
        return true;
    for (const FixedByte& fixed : CyrillicFixedBytes)
        if (fixed.code == code)
            return true;
    return false;
}

unsigned char MenuFontCode(std::uint32_t code) {
    if (code >= 0x0410 && code <= 0x044F)
        return static_cast<unsigned char>(code - 0x350);
    for (const FixedByte& fixed : CyrillicFixedBytes)
        if (fixed.code == code)
            return fixed.byte;
    if (code >= 0xFF80 && code <= 0xFFFF)
        return static_cast<unsigned char>(code & 0xFF);
    if (code < 0x100)
        return static_cast<unsigned char>(code);
    if (code > 0xFFFF)
        return MissingGlyph;
    const std::vector<std::uint16_t>& codes = GlyphCodeList();
    for (std::size_t slot = 0; slot < codes.size(); ++slot)
        if (codes[slot] == code)
            return static_cast<unsigned char>(0x80 + slot);
    return MissingGlyph;
}

std::string WideToMenuText(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit == 0)
            break;
        out.push_back(static_cast<char>(MenuFontCode(unit)));
    }
    return out;
}

std::string DecodeMenuTextEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            break;
        if (c == '\r')
            continue;
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
            continue;
        }
        if (c == '{' && i + 1 < text.size()) {
            std::size_t close = 0;
            if (const std::uint32_t code = CodeEscape(text, i, close); code != 0) {
                out.push_back(static_cast<char>(MenuFontCode(code)));
                i = close;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string DecodePackageText(std::u16string_view text) {
    return DecodeMenuTextEscapes(WideToMenuText(text));
}

} // namespace Engine::Text
