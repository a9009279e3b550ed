/*
 * Creates the buttons and text lines that the game's own pages share. Each Add function appends a
 * button to the caller's list, sets its look field by field and returns it, so the caller can
 * adjust it further. Actions post menu commands, and colours follow the game that is current at
 * the time of the call.
 */
#include "menus/pages/PageStyle.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/Unlocks.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Text.h"

#include <utility>

namespace Engine::Menu {
namespace {

// These are text heights as fractions of 480 units: 22 and 24 for page buttons, 18 and 19 for the
// footer.
constexpr float PageButtonSize = 0.0458333f;
constexpr float PageButtonFocusedSize = 0.05f;
constexpr float FooterButtonSize = 0.0375f;
constexpr float FooterButtonFocusedSize = 0.0395833f;
// The action whose gamepad binding (East by default) the Back button shows.
constexpr int CancelPromptAction = 1;

} // namespace

std::uint32_t PrimaryColour() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
}

UI::Button* AddPageButton(UI::ChildList& list, std::string label, std::function<void()> action) {
    UI::Button* button = UI::AddButton(list, std::move(label));
    button->normalSize = PageButtonSize;
    button->hoverSize = PageButtonFocusedSize;
    button->pulse = 1;
    button->alignment = 1;
    button->SetAction(std::move(action));
    return button;
}

UI::Button* AddOpenPageButton(UI::ChildList& list, std::string label, int menuId) {
    return AddPageButton(list, std::move(label), [menuId] { Command::Post(Command::OpenPage(menuId)); });
}

UI::Button* AddBackButton(UI::ChildList& footer, std::string_view section) {
    UI::Button* back = UI::AddButton(footer, Text::LookupMenuText(section, "Back"));
    back->normalSize = FooterButtonSize;
    back->hoverSize = FooterButtonFocusedSize;
    back->pulse = 1;
    back->alignment = 0;
    back->promptAction = CancelPromptAction;
    back->gamepadUsable = 0;
    back->SetAction([] { Command::Post(Command::Action(MenuAction::GoBack)); });
    return back;
}

void StyleDustLine(UI::Text& text) {
    // Working on a copy of the present style keeps the fields that are not set here.
    UI::TextStyle style = text.Style();
    style.size = 0.0375f;
    style.colour = 0xFFFFB464u;
    style.shadow = 1;
    style.alignment = 2;
    text.SetStyle(style);
}

std::string DustCreditLine(std::string_view section) {
    // With the text "Dust" and 1200 credits the result is "Dust 1200", without digit grouping.
    return Text::LookupMenuText(section, "DustCredits") + " " + std::to_string(DustCredits());
}

} // namespace Engine::Menu
