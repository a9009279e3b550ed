/*
 * Builds the main menu from top to bottom: backdrop, logo in the frame's header, the column of
 * entries in its body, and the link with the build label in its footer. The entries depend on the
 * current game and one setting, both read while building, so a later change needs a new build. Two
 * entry pointers are kept until the end, where the active profile's saves decide whether LoadGame
 * is enabled and which button gets the first focus.
 */
#include "menus/pages/MainMenu.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/pages/PageStyles.h"
#include "menus/pages/SaveListLayout.h"
#include "profiles/ProfileList.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Compound.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <functional>

namespace Engine::Menu {
namespace {

// The logo: 480 x 137 canvas units.
constexpr UI::Size LogoSize{0.75f, 0.2854167f};

// Game 0 names its image directly, while the others turn a campaign image number into a key. Any
// game number other than 0 and 1 takes the last case.
UI::ImageSource LogoImage() {
    switch (Core::CurrentGame()) {
    case 0:
        return {1, 1};
    case 1:
        return {UI::CampaignImageKey(0xAC0011ECu), 0};
    default:
        return {UI::CampaignImageKey(0x56000908u), 0};
    }
}

// The key is looked up in the "P_MainMenu" section. The button is returned so that the caller can
// still change its state after the column is complete.
UI::Button* AddEntry(UI::ChildList& list, const char* key, std::function<void()> action) {
    UI::Button* button = UI::AddButton(list, Text::LookupMenuText("P_MainMenu", key));
    button->SetStyle(PageButtonStyle());
    button->SetAction(std::move(action));
    return button;
}

void AddFooter(UI::Container& footer) {
    // Both children get explicit rectangles below, so the footer asks for no minimum size of its
    // own.
    footer.minimumWidth = 0.0f;
    footer.minimumHeight = 0.0f;
    UI::ChildList children;

    UI::Button* link = UI::AddButton(children, Text::LookupEngineText("Discord"));
    UI::ButtonStyle style = PageButtonStyle();
    style.normalSize = 0.025f;
    style.hoverSize = 0.0270833f;
    style.alignment = 0;
    link->SetStyle(style);
    link->windowAnchored = 1;
    link->preferred = {0.125f, 0.0291667f};
    link->Arrange({0.0078125f, 0.9229167f, 0.125f, 0.0291667f});
    link->SetAction([] { Command::Post(Command::OpenUrl(std::string(CommunityUrl()))); });

    UI::Text* label = UI::AddText(children, BuildLabel());
    UI::TextStyle text = label->Style();
    text.size = 1.0f / 48.0f;
    text.colour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    text.shadow = 1;
    text.shadowDx = 1.0f;
    text.shadowDy = 1.0f;
    text.shadowColour = 0xFF000000u;
    text.windowUnits = 1;
    label->SetStyle(text);
    // On the 640 by 480 canvas the link covers heights 443 to 457 and this label 465 to 475, which
    // leaves 8 units between them. Both start 5 units from the left edge.
    label->Arrange({0.0078125f, 0.96875f, 1.0f - 0.0078125f, 1.0f / 48.0f});
    // The link and the label go into the footer as one compound child, not as two separate
    // entries.
    UI::AddCompound(footer.OwnChildren(), std::move(children));
}

} // namespace

UI::ChildList& BuildMainMenu(UI::ChildList& widgets) {
    const int game = Core::CurrentGame();
    UI::AddOptionsBackdrop(widgets);
    UI::MenuFrame* frame = UI::AddMenuFrame(widgets, 0);
    frame->header->shrinkToContentWidth = 1;
    // The limits are 480 and 220 of 640 units.
    frame->bodyWidthLimit = game == 0 ? 0.75f : 0.34375f;

    UI::Texture* logo = UI::AddTexture(frame->header->OwnChildren(), LogoImage());
    logo->preferred = LogoSize;
    logo->rect = {0.0f, 0.0f, LogoSize.w, LogoSize.h};
    logo->fitMode = game == 1 ? 0 : 1;

    UI::Container& body = *frame->body;
    body.verticalAlignment = 0;
    body.linePitch = 0.09375f;
    body.spacing = 0.01875f;
    UI::ChildList& entries = body.OwnChildren();
    // Game 0 posts the start of a new game directly, the others open a page first. The game number
    // is captured by value because the action runs after this function has returned.
    UI::Button* newGame = AddEntry(entries, "NewGame", [game] {
        Command::Post(game == 0 ? Command::StartNewGame(0) : Command::OpenPage(27));
    });
    UI::Button* loadGame = AddEntry(entries, "LoadGame", [] { Command::Post(Command::OpenPage(10)); });
    AddEntry(entries, "Options", [] { Command::Post(Command::OpenPage(21)); });
    // Despite its label this entry does not go back one step: it opens page 0 and resets the page
    // stack.
    AddEntry(entries, "Back", [] { Command::Post(Command::OpenPageReset(0)); });
    if (game == 0)
        AddEntry(entries, "Credits", [] { Command::Post(Command::Action(MenuAction::PlayCredits)); });
    else
        AddEntry(entries, "ExtraFeatures", [] { Command::Post(Command::OpenPage(30)); });
    AddEntry(entries, "Quit", [] { Command::Post(Command::ShowPopup(BuildQuitConfirmation())); });
    if (Config::CurrentSettings().game.showSpecialLoadMap)
        AddEntry(entries, "SpecialLoad", [] { Command::Post(Command::OpenPage(28)); });

    // The active profile is asked for its save count only after the check that there is one; the
    // order of the two conditions matters.
    const bool saves = Profiles::IsProfileActive() && Profiles::Active().saveCount != 0;
    // The same flag picks the first focus, so it does not start on a disabled LoadGame button.
    SetButtonEnabled(*loadGame, saves);
    (saves ? loadGame : newGame)->focusRequest = 1;

    AddFooter(*frame->footer);
    return widgets;
}

} // namespace Engine::Menu
