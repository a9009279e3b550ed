// Menu texts are single bytes in the code of the games' bitmap menu font: ASCII (0x0A the line break,
// 0x7F a character the font lacks), 0x80 to 0x9F the slots of the glyph code list, 0xA0 to 0xFF
// Latin-1 or the fixed bytes of a Cyrillic font (the layout of code page 1251). The sources write
// characters they cannot hold as "{decimal code}" escapes and line breaks as "\n".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Text {

// The menu-font byte of a Unicode code value; 0x7F when the font has no glyph for it.
unsigned char MenuFontCode(std::uint32_t code);
// Whether the code has a fixed byte of a Cyrillic font (А to я, Ё, ё and nine box-drawing characters),
// which the glyph code list never needs to hold.
bool HasFixedMenuByte(std::uint32_t code);
// Each unit through MenuFontCode, up to the first 0 unit.
std::string WideToMenuText(std::u16string_view text);
// Decodes "\n" and "{code}" escapes, drops carriage returns and stops at the first 0 byte; the result
// is never longer than the source.
std::string DecodeMenuTextEscapes(std::string_view text);
// A package's UTF-16 text as a menu text: converted, then its escapes decoded.
std::string DecodePackageText(std::u16string_view text);

} // namespace Engine::Text
