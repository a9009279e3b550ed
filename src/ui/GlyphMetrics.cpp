#include "ui/GlyphMetrics.h"

namespace Engine::Text {

// Font textures carry no glyph table yet: no character has metrics.
bool GlyphMetrics(const void*, std::uint8_t, GlyphMetricValues&) {
    return false;
}

bool GlyphTextureCell(const void*, std::uint8_t, float (&)[4]) {
    return false;
}

} // namespace Engine::Text
