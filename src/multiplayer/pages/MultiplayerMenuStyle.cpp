/*
 * Builds button and text styles by value, and the widgets that carry them, picking colours from
 * the current game at the moment of each call. The footer style starts from the page style, so a
 * change to the page style's colours, pulse or alignment reaches the footer buttons too.
 */
#include "multiplayer/pages/MultiplayerMenuStyle.h"

#include "core/AppState.h"
#include "ui/widgets/Text.h"

#include <utility>

namespace Engine::UI {

std::uint32_t PrimaryColour() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
}

ButtonStyle PageButtonStyle() {
    const bool first = Core::CurrentGame() == 0;
    ButtonStyle style;
    style.normalSize = 0.0458333f;
    style.hoverSize = 0.05f;
    style.pulse = 1;
    style.alignment = 1;
    style.normalColour = first ? 0xFFBCA07Au : 0xFFE1E1E1u;
    style.highlightColour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    return style;
}

ButtonStyle FooterButtonStyle() {
    ButtonStyle style = PageButtonStyle();
    style.normalSize = 0.0375f;
    style.hoverSize = 0.0395833f;
    return style;
}

Button* AddStyledButton(ChildList& list, std::string label, const ButtonStyle& style) {
    Button* button = AddButton(list, std::move(label));
    button->SetStyle(style);
    return button;
}

Text* AddPlainText(ChildList& list, std::string label, float size, int alignment) {
    Text* text = AddText(list, std::move(label));
    // Starts from the style the new Text already has, so fields not set here keep their values.
    TextStyle style = text->Style();
    style.size = size;
    style.colour = PrimaryColour();
    style.shadow = 0;
    style.alignment = alignment;
    text->SetStyle(style);
    return text;
}

} // namespace Engine::UI
