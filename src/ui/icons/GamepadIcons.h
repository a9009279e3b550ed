// The gamepad icons that texts show for actions bound to gamepad controls: a built-in atlas of 89 cells
// (three families of button and axis icons, drawn in code) and the quad of one binding's icon.
#pragma once

#include "core/UIFrame.h"
#include "input/Bindings.h"
#include "text/ActionPlaceholders.h"
#include "ui/DrawContext.h"

#include <cstdint>

namespace Engine::Text {

inline constexpr std::uint32_t GamepadIconAtlasWidth = 1024;
inline constexpr std::uint32_t GamepadIconAtlasHeight = 512;

// The atlas: 1024 x 512 texel words 0xAARRGGBB, white with alpha so that the quad's colour tints it,
// transparent outside the icons; built once on first use (from any thread).
Render::UIFrame::DrawState GamepadIconAtlas();

// The icon of a placeholder byte's first gamepad binding; not found for other bytes or without a binding.
GamepadIcon PlaceholderGamepadIcon(unsigned char byte);

// Draws the binding's icon (40 x size / 640 by 40 x size / 480 canvas units around the centre) into the
// context's frame: white, or black for a colour whose red, green and blue are 0, with the colour's alpha
// times opacity times the context's opacity. False, drawing nothing, when the binding has no icon.
bool DrawGamepadIcon(const UI::DrawContext& context, const Input::Binding& binding, float centreX,
                     float centreY, float size, float opacity, std::uint32_t colour);

} // namespace Engine::Text
