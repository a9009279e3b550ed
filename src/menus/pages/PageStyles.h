// What the front pages share: the standard page-button style, the small footer style, the per-game
// button colours and the footer's Back (buttons are disabled with SetButtonEnabled of SaveListLayout.h).
#pragma once

#include <cstdint>

namespace Engine::UI {
class Button;
class ChildList;
struct ButtonStyle;
} // namespace Engine::UI

namespace Engine::Menu {

// The actions whose gamepad glyphs footer buttons show: the South button's and the East button's.
inline constexpr int SouthButtonPrompt = 0;
inline constexpr int EastButtonPrompt = 1;

// 0xFFBCA07A / 0xFFFFFFFF in the first game, 0xFFE1E1E1 / 0xFFFFFFE0 in the others.
std::uint32_t ButtonColour();
std::uint32_t ButtonFocusColour();
// Text size 22/480, focused 24/480, pulsing, centred, in the button colours.
UI::ButtonStyle PageButtonStyle();
// Text size 18/480, focused 19/480, pulsing, left-aligned, in the button colours.
UI::ButtonStyle FooterButtonStyle();
// A footer "Back" of the section: footer style, the East glyph, no gamepad focus; posts GoBack.
UI::Button* AddFooterBack(UI::ChildList& footer, const char* section);

} // namespace Engine::Menu
