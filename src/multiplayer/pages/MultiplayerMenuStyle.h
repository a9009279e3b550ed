// The multiplayer pages' look: the primary text colour, the standard page-button and small footer styles,
// and the widgets made with them.
#pragma once

#include "ui/widgets/Button.h"

#include <cstdint>
#include <string>

namespace Engine::UI {

class ChildList;
class Text;

// 0xFFBCA07A in the first game, else 0xFFEBEBEB.
std::uint32_t PrimaryColour();
// Size 0.0458333 (focused 0.05), pulsing, centred, 0xFFE1E1E1 / 0xFFFFFFE0 (the first game 0xFFBCA07A /
// 0xFFFFFFFF).
ButtonStyle PageButtonStyle();
// The same at size 0.0375 (focused 0.0395833).
ButtonStyle FooterButtonStyle();
Button* AddStyledButton(ChildList& list, std::string label, const ButtonStyle& style);
// A Text of the size and alignment in the primary colour without shadow.
Text* AddPlainText(ChildList& list, std::string label, float size, int alignment);

} // namespace Engine::UI
