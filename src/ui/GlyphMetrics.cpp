#include "ui/GlyphMetrics.h"

#include "core/AppState.h"
#include "text/ActionPlaceholders.h"

#include <algorithm>

namespace Engine::Text {
namespace {

using Resource::Textures::FontGlyph;
using Resource::Textures::Texture;

// The glyph an icon takes its height from when the byte's own glyph does not apply: "A" in the first
// game, 185 in the others, "A" again when that one has no height.
constexpr std::uint8_t FirstGameReference = 65;
constexpr std::uint8_t LaterGameReference = 185;
// Icons are drawn a tenth wider than the glyphs they stand for.
constexpr float IconWidening = 1.1f;

// The placeholder's icon: slot 0 of its action's gamepad bindings.
GamepadIcon PlaceholderIcon(std::uint8_t byte) {
    const std::optional<std::uint8_t> action = ActionForGlyphCode(byte);
    if (!action)
        return {};
    const std::optional<Input::Binding> binding = Input::BindingForActionSlot(*action, Input::GamepadClass, 0);
    return binding ? GamepadIconForBinding(*binding) : GamepadIcon{};
}

float Extent(const FontGlyph& glyph) {
    return glyph.bottom - glyph.top;
}

} // namespace

bool ActionGlyphBox(const Texture* font, std::uint8_t byte, GlyphBox& box) {
    box = {};
    if (!font)
        return false;
    const FontGlyph& glyph = font->font.glyphs[std::max<std::uint8_t>(byte, 32)];
    const GamepadIcon icon = PlaceholderIcon(byte);
    const bool firstGame = Core::CurrentGame() == 0;
    if (glyph.defined && (!icon.found || !firstGame)) {
        const float s = icon.found ? IconWidening : 1.0f;
        box.width = s * (glyph.right - glyph.left + glyph.leftExtra + glyph.rightExtra);
        box.height = Extent(glyph);
        box.advance = s * glyph.advance;
        box.pixelHeight = glyph.height;
        return true;
    }
    if (!icon.found || font->width == 0 || font->height == 0)
        return true;
    const FontGlyph* reference = &font->font.glyphs[firstGame ? FirstGameReference : LaterGameReference];
    if (!reference->defined || !(Extent(*reference) > 0.0f))
        reference = &font->font.glyphs[FirstGameReference];
    const float extent = Extent(*reference);
    if (!(extent > 0.0f))
        return true;
    const float aspect = icon.width / icon.height;
    box.height = extent;
    box.width = static_cast<float>(font->height) * extent * aspect * IconWidening / static_cast<float>(font->width);
    box.pixelHeight = reference->height;
    box.advance = reference->height * aspect * IconWidening;
    return true;
}

bool GlyphTextureCell(const void* texture, std::uint8_t character, float (&cell)[4]) {
    const auto* font = static_cast<const Texture*>(texture);
    if (!font || !font->font.valid)
        return false;
    const FontGlyph& glyph = font->font.glyphs[character];
    cell[0] = glyph.left;
    cell[1] = glyph.top;
    cell[2] = glyph.right;
    cell[3] = glyph.bottom;
    return true;
}

} // namespace Engine::Text
