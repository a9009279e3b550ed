// Draws a menu text into the UI frame: wrapped to a width when asked, placeholders expanded and shown as
// gamepad icons when the style says so, one textured quad per glyph in the style's font (TrueType font
// set or the game's bitmap menu font), after an optional drop-shadow pass. Main thread only.
#pragma once

#include "ui/DrawContext.h"
#include "ui/text/TextStyle.h"
#include "ui/widgets/Records.h"

#include <string_view>

namespace Engine::UI {

struct TextFont;

// The origin is the first line's top at the alignment's x (left edge, centre or right edge), in canvas
// units, or window-normalised units with the style's window-units flag. A max width above 0 wraps the
// text first. Nothing is drawn without a usable font or into a frame without size.
void DrawText(const DrawContext& context, std::string_view text, Point origin, const TextStyle& style,
              float maxWidth);

// The same with a font chosen by the caller (TrueType mode needs its font set for the drawing face).
void DrawTextWithFont(const DrawContext& context, const TextFont& font, std::string_view text, Point origin,
                      const TextStyle& style, float maxWidth);

// The frame's pixel height of a text of this style drawn in this context (the TrueType drawing face's
// size before it is clamped to 6..256).
int TextPixelSize(const DrawContext& context, const TextStyle& style);

} // namespace Engine::UI
