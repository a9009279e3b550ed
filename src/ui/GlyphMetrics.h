// Boxes of single characters in a font texture: the box an action placeholder byte takes in a text (its
// gamepad icon or its glyph), as the scripts' text sizes and the text layout measure it, and the atlas cell
// of a character as the render nodes' glyph quads sample it.
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>

namespace Engine::Text {

struct GlyphBox {
    float width = 0.0f;  // in texture units (U)
    float height = 0.0f; // in texture units (V)
    float advance = 0.0f; // in font pixels
    float pixelHeight = 0.0f;
};

// The byte's box in the font: its gamepad icon when it is a placeholder whose active binding has one,
// else its glyph (the glyph of max(byte, 32)); all zero when neither applies. False only without a texture.
bool ActionGlyphBox(const Resource::Textures::Texture* font, std::uint8_t byte, GlyphBox& box);
// The character's cell in a font texture as uMin, vMin, uMax, vMax; false (the cell untouched) when the
// texture has no glyph table.
bool GlyphTextureCell(const void* texture, std::uint8_t character, float (&cell)[4]);

} // namespace Engine::Text
