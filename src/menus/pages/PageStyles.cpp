/*
 * Composes button styles as plain values for the front pages. The footer style starts from the
 * page style and replaces only sizes and alignment, so a change to the page style's colours or
 * pulse reaches the footer too. The colours are read when a style is made.
 */
#include "menus/pages/PageStyles.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"

namespace Engine::Menu {

std::uint32_t ButtonColour() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFE1E1E1u;
}

std::uint32_t ButtonFocusColour() {
    return Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0xFFFFFFE0u;
}

UI::ButtonStyle PageButtonStyle() {
    // Fields not set below keep the defaults of ButtonStyle.
    UI::ButtonStyle style;
    style.normalSize = 0.0458333f;
    style.hoverSize = 0.05f;
    style.pulse = 1;
    style.alignment = 1;
    style.normalColour = ButtonColour();
    style.highlightColour = ButtonFocusColour();
    return style;
}

UI::ButtonStyle FooterButtonStyle() {
    UI::ButtonStyle style = PageButtonStyle();
    style.normalSize = 0.0375f;
    style.hoverSize = 0.0395833f;
    style.alignment = 0;
    return style;
}

UI::Button* AddFooterBack(UI::ChildList& footer, const char* section) {
    UI::Button* back = UI::AddButton(footer, Text::LookupMenuText(section, "Back"));
    back->SetStyle(FooterButtonStyle());
    back->promptAction = EastButtonPrompt;
    back->gamepadUsable = 0;
    back->SetAction(PostBackAction);
    return back;
}

} // namespace Engine::Menu
