// The most extra glyph codes a menu font carries: the menu-text bytes 0x80 to 0x9F.
#pragma once

#include <cstddef>

namespace Engine::Text {

inline constexpr std::size_t GlyphCodeListLimit = 32;

} // namespace Engine::Text
