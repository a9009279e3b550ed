// Single-byte menu text and Unicode, through the glyph code list and the code page of the font settings
// in force (code page 1252 without any).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Text {

// The code point a menu-text byte shows: a byte of 0x80 or more whose glyph-code-list slot exists gives
// that slot's code unit, any other byte its entry of the code page map.
std::uint32_t ByteToCodePoint(unsigned char byte);
// UTF-8 text (with "{hh}" byte escapes) as menu text: line feeds and ASCII kept, other control characters
// dropped, other characters as the first byte from 0x80 up that shows them and is no action placeholder
// of the current game, "?" when there is none. A zero byte ends the text.
std::string DecodeBraceHexEscapes(std::string_view text);

} // namespace Engine::Text
