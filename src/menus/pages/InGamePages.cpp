/*
 * Builds the widget trees of the in-game menu and the game-over page and adds the event and sound
 * behaviour of their page classes. Each Make function fills a local list through the matching
 * Build function and moves it into the page. Button actions only post menu commands; the quit
 * entries first post a popup whose "Yes" posts the real action. Which entries appear is decided
 * once, while building, from the current game and the active race hooks.
 */
#include "menus/pages/InGamePages.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "input/Input.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/pages/PageStyle.h"
#include "menus/pages/SaveListLayout.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"

#include <string>
#include <utility>

namespace Engine::UI {
namespace {

constexpr int GamepadStartButton = 6;
constexpr std::int32_t GameOverSlot = 23;

} // namespace

// The press is tested before the base page sees it, so a cancel or Start press is consumed here
// and the page's own handling never acts on it as well.
bool InGameMenu::HandleEvent(const Platform::Event& event, Point pointer) {
    const bool start = event.kind == Platform::EventKind::GamepadButtonDown &&
                       event.gamepadButton == GamepadStartButton;
    if (Input::IsCancelPress(event) || start) {
        Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ResumeGame));
        return true;
    }
    return Page::HandleEvent(event, pointer);
}

void GameOver::Update(const FrameState& frame) {
    // Games are numbered from 0, so the test passes for games 0 and 1. The base update below runs
    // in every case, so the page works the same without audio.
    if (Core::CurrentGame() < 2 && Audio::Session::IsReady())
        Audio::Session::PlayOnSlot(GameOverSlot, 0, -1, nullptr);
    Page::Update(frame);
}

} // namespace Engine::UI

namespace Engine::Menu {
namespace {

constexpr std::uint32_t FirstGameQuitSound = 0xF00A0003;
constexpr int OptionsMenuId = 21;
constexpr int ComboListMenuId = 13;

// The sizes are fractions of a 640 by 480 canvas: the body is 248 / 640 = 0.3875 wide, the pitch
// is 50 / 480 and the gap 26 / 480.
constexpr float InGameBodyWidth = 248.0f / 640.0f;
constexpr float ItemPitch = 0.1041667f;
constexpr float MinimumGap = 0.0541667f;

// Shown only while focused or disabled, like every page button of the in-game menu.
UI::Button* AddInGameEntry(UI::ChildList& body, std::string label, std::function<void()> action) {
    UI::Button* button = AddPageButton(body, std::move(label), std::move(action));
    button->shadowOnlyWhenHighlighted = 1;
    return button;
}

void PostAction(MenuAction action) {
    Command::Post(Command::Action(action));
}

// The quit question of the in-game menu and the game-over page: "Yes" posts the action.
void ShowQuitConfirmation(const char* section, MenuAction yes) {
    if (Core::CurrentGame() == 0 && Audio::Session::IsReady())
        PlayMenuSound(FirstGameQuitSound, 1, true);
    std::vector<UI::PopupChoice> choices(2);
    choices[0].label = Text::LookupMenuText(section, "Yes");
    // The action is captured by value because the choice runs after this function has returned.
    choices[0].action = [yes] { PostAction(yes); };
    choices[1].label = Text::LookupMenuText(section, "No");
    choices[1].action = [] { PostAction(MenuAction::ClosePopup); };
    Command::Post(Command::ShowPopup(
        UI::MakeChoicePopup(Text::FormatLocalized(Text::LookupMenuText(section, "Text")), std::move(choices))));
}

// A container placed at a fixed rectangle of the canvas holding the widget.
UI::Container* AddPlaced(UI::ChildList& widgets, const UI::Rect& rect) {
    UI::Container* box = UI::AddContainer(widgets, 0u);
    box->placement = rect;
    return box;
}

} // namespace

bool SoloRaceRunning() {
    return Multiplayer::SoloRaceActive();
}

void BuildInGameMenu(UI::ChildList& widgets) {
    const int game = Core::CurrentGame();
    // One test decides both the map entry and the way out below, so the two cannot disagree within
    // one build of the menu.
    const bool racing = Multiplayer::ActiveRaceHooks() != nullptr;
    UI::MenuFrame* frame = UI::AddMenuFrame(widgets, 0u);
    UI::Container* body = frame->SetBodyPanel(false, InGameBodyWidth);
    body->linePitch = ItemPitch;
    body->spacing = MinimumGap;
    UI::ChildList& entries = body->OwnChildren();
    const char* section = "P_InGameMenu";
    AddInGameEntry(entries, Text::LookupMenuText(section, "Continue"), [] { PostAction(MenuAction::ResumeGame); });
    AddInGameEntry(entries, Text::LookupMenuText(section, "Options"),
                   [] { Command::Post(Command::OpenPage(OptionsMenuId)); });
    if (game >= 1)
        AddInGameEntry(entries, Text::LookupMenuText(section, "Combo List"),
                       [] { Command::Post(Command::OpenPage(ComboListMenuId)); });
    // During a race the map entry is left out altogether. Outside a race it is always listed in
    // game 1 and merely disabled while no map is available.
    if (game == 1 && !racing) {
        UI::Button* map = AddInGameEntry(entries, Text::LookupMenuText(section, "Nav Map"),
                                         [] { PostAction(MenuAction::OpenNavMap); });
        // Availability is read once here, so a later change shows only when the menu is built
        // again.
        SetButtonEnabled(*map, IsNavMapAvailable());
    }
    // A race replaces the main-menu entry and leaves without a confirmation. Only the label
    // depends on whether the race is solo; both labels post ReturnToMaps.
    if (racing) {
        AddInGameEntry(entries,
                       Text::LookupEngineText(SoloRaceRunning() ? "Multiplayer.ReturnToMaps" : "Multiplayer.Lobby"),
                       [] { PostAction(MenuAction::ReturnToMaps); });
    } else {
        AddInGameEntry(entries, Text::LookupMenuText(section, "MainMenu"),
                       [] { ShowQuitConfirmation("ConfirmInGameQuit", MenuAction::QuitToMainMenu); });
    }
    if (game == 2) {
        StyleDustLine(*UI::AddText(frame->footer->OwnChildren(), DustCreditLine(section)));
    }
}

void BuildGameOver(UI::ChildList& widgets) {
    constexpr float TitleY = 0.4145833f;
    constexpr float TitleSize = 0.0541667f;
    // TitleY is the middle of the line, so half the size is taken off to get the top: 0.4145833 -
    // 0.0270833 = 0.3875. The box spans the full width, which lets the centred text sit in the
    // middle of the canvas.
    UI::Text* title = UI::AddText(AddPlaced(widgets, {0.0f, TitleY - TitleSize * 0.5f, 1.0f, TitleSize})->OwnChildren(),
                                  Text::LookupMenuText("P_GameOver", "Title"));
    // The current style is copied, changed and set back, so the fields not named here keep their
    // values.
    UI::TextStyle style = title->Style();
    style.size = TitleSize;
    style.alignment = 1;
    style.colour = PrimaryColour();
    style.shadow = 1;
    style.shadowDx = 1.0f;
    style.shadowDy = 1.0f;
    title->SetStyle(style);

    // The left margin and the width centre the buttons: 0.1875 + 0.625 leaves 0.1875 on the right.
    constexpr float ButtonX = 0.1875f;
    constexpr float ButtonW = 0.625f;
    constexpr float ButtonH = 0.0520833f;
    AddPageButton(AddPlaced(widgets, {ButtonX, 0.5854167f, ButtonW, ButtonH})->OwnChildren(),
                  Text::LookupMenuText("P_GameOver", "Retry"), [] { PostAction(MenuAction::Retry); });
    // This row starts 0.09375 below Retry, which is 45 of 480 units; with buttons 25 units high,
    // 20 units stay free between them.
    AddPageButton(AddPlaced(widgets, {ButtonX, 0.6791667f, ButtonW, ButtonH})->OwnChildren(),
                  Text::LookupMenuText("P_GameOver", "Quit"),
                  [] { ShowQuitConfirmation("ConfirmGameOverQuit", MenuAction::GameOverExit); });
}

std::unique_ptr<UI::Page> MakeInGameMenuPage() {
    UI::ChildList widgets;
    BuildInGameMenu(widgets);
    return std::make_unique<UI::InGameMenu>(std::move(widgets));
}

std::unique_ptr<UI::Page> MakeGameOverPage() {
    UI::ChildList widgets;
    BuildGameOver(widgets);
    return std::make_unique<UI::GameOver>(std::move(widgets));
}

} // namespace Engine::Menu
