// The race pages' shared builders: one Text with a drop shadow, the result tables' row of three texts (a
// label on the left taking half the width and two centred values sharing the rest), and the result pages'
// panel, separator line and one button.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Engine::UI {

class Button;
class ChildList;
class Container;
class Text;

// Appends a Text of the size (canvas units) with a black drop shadow offset by `shadowOffset` virtual
// pixels and the alignment (0 left, 1 centred); without a colour it keeps the game's text colour.
Text* AddShadowedText(ChildList& list, std::string label, float size, std::optional<std::uint32_t> colour,
                      int alignment, float shadowOffset);

// Adds a row (a horizontal container with a gap of 0.0125) to the parent holding the three texts in order,
// each of size sizePixels / 480, in the colour, with a shadow offset by (1, 1): the first left-aligned with
// layout weight 2, the others centred with weight 1. `out` receives the three Texts.
void AddTextRow(std::array<Text*, 3>& out, Container& parent, std::string first, std::string second,
                std::string third, float sizePixels, std::uint32_t colour);

// Appends the result pages' panel: a vertical container drawing the game's panel background at x 0.14375,
// y 0.075, 0.7125 by 0.85, inset by 0.04375 across and 0.0583333 down, with a gap of 0.0416667 and its
// content centred vertically. Returns its children, where the page's lines go.
ChildList& AddResultPanel(ChildList& list);

// Appends a separator: the current game's panel image, 0.625 wide and one canvas unit (1/480) high, tinted.
void AddSeparatorLine(ChildList& list, std::uint32_t tint);

// Appends the result pages' button: text size 0.04375 (focused 0.0479167), not pulsing, centred, colour
// 0xFFE8E1D1 (focused 0xFFFFF4D6), asking for the first focus, running the action.
Button* AddResultButton(ChildList& list, std::string label, void (*action)());

} // namespace Engine::UI
