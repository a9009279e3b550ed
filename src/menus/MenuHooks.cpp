/*
 * Opens and closes the menus that interrupt a running level, and builds some of the popups and
 * lists the menus show. Leaving a level or retrying it is put to the scripts' menu controller
 * first; only after it accepts are the menus closed and the pause lifted. In game 0 a quit from
 * the in-game menu runs through a one-second countdown, which advances only while TickDelayedExit
 * is called with the elapsed time. The open flag, the pause and the countdown live in the shared
 * controller state.
 */
#include "menus/MenuHooks.h"

#include "ai/natives/gamestate/GameValues.h"
#include "ai/natives/gamestate/LevelRegion.h"
#include "ai/objects/MenuBridge.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/NavMap.h"
#include "core/platform/Sdl.h"
#include "input/StepReplay.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/PageFactory.h"
#include "profiles/RaceRecords.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Page.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Engine::UI {

std::unique_ptr<Popup> MakeChoicePopup(std::string text, std::vector<PopupChoice> choices) {
    return std::make_unique<Popup>(std::move(text), std::move(choices), std::nullopt, 0);
}

} // namespace Engine::UI

namespace Engine::Menu {
namespace {

constexpr float DelayedExitSeconds = 1.0f;

// The third game's 30 built-in maps, then its three Chariot Races maps.
constexpr const char* ThirdGameMaps[] = {"100_Docks",
                                         "110_DocksDistrict",
                                         "200_Palace",
                                         "300_BrokenPalace",
                                         "310_Sewers",
                                         "320_GuardFortress",
                                         "400_BridgeChase",
                                         "410_LowerCity",
                                         "420_Entree",
                                         "500_UpperCityGate",
                                         "510_TheTemple Exterior",
                                         "520_Temple",
                                         "600_MarketPlace",
                                         "610_TheBathhouse",
                                         "620_UpperCity",
                                         "630_CityGarden",
                                         "640_UpperCityRooftops",
                                         "700_Workshop",
                                         "710_TwinChase",
                                         "720_PalaceEntrance",
                                         "730_HangingGardens",
                                         "740_theWell",
                                         "800_PalaceTunnel",
                                         "810_Tower",
                                         "820_TowerTop",
                                         "900_InnerRealm",
                                         "TEST_Enemy",
                                         "PROTO_Tutorials",
                                         "PROTO_TrackingBeast",
                                         "610_Exit_Warden"};
// A name's position is its map number. These follow the 30 maps above without a gap, so they get
// the numbers 30, 31 and 32.
constexpr const char* ThirdGameRaceMaps[] = {"2010_Canyon", "2020_Ashgate", "2030_Sewer"};

void StopDelayedExit(ControllerState& c) {
    c.delayedExitRunning = false;
    c.delayedExitSeconds = 0.0f;
}

// Also cancels a running countdown: resuming the game within the second after a quit would
// otherwise still end the level.
void LeaveInGameMenu(ControllerState& c) {
    c.inGameMenuOpen = false;
    StopDelayedExit(c);
    c.menuPause = false;
}

} // namespace

std::unique_ptr<UI::Popup> BuildQuitConfirmation() {
    std::vector<UI::PopupChoice> choices(2);
    choices[0].label = Text::LookupMenuText("ConfirmQuit", "Yes");
    choices[0].action = [] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // Yes does not end the program itself but queues the event for the program's event loop; a
        // negative return means it was not queued.
        if (SDL_PushEvent(&quit) < 0)
            Log::Error(std::string("platform: failed to queue the SDL quit event: ") + Platform::LastError());
    };
    choices[1].label = Text::LookupMenuText("ConfirmQuit", "No");
    choices[1].action = [] { Command::Post(Command::Action(MenuAction::ClosePopup)); };
    return UI::MakeChoicePopup(Text::FormatLocalized(Text::LookupMenuText("ConfirmQuit", "Text")),
                               std::move(choices));
}

std::unique_ptr<UI::Page> BuildScriptMessagePage(std::uint32_t& tokenSlot, std::string text,
                                                 std::string buttonLabel) {
    if (tokenSlot == 0)
        return nullptr;
    // Copied by value into the action, so the answer carries the token of the request this page
    // was built for, even if the slot changes later.
    const std::uint32_t token = tokenSlot;
    std::vector<UI::PopupChoice> choices(1);
    choices[0].label = std::move(buttonLabel);
    choices[0].action = [token] { Command::Post(Command::AnswerScript(token, 1)); };
    UI::ChildList widgets;
    // The popup is a widget of the page and not the overlay, which matters because AnswerScript is
    // skipped while an overlay is open.
    widgets.Add(UI::MakeChoicePopup(std::move(text), std::move(choices)));
    return MakePlainPage(std::move(widgets));
}

void OpenInGameMenu() {
    ControllerState& c = Controller();
    // A refused open returns before the pause and the flags are touched.
    if (c.inGameMenuOpen || !OpenMenu(InGameMenuId, OpenMode::Forward))
        return;
    c.reopenAfterMap = false;
    c.inGameMenuOpen = true;
    RaiseMenuMarker();
    c.menuPause = true;
    if (Core::CurrentGame() == 2)
        PlayVoiceLine(0x81004C);
}

void CloseInGameMenu(bool withSound) {
    ControllerState& c = Controller();
    if (!c.inGameMenuOpen)
        return;
    Input::SuppressHeldInputs();
    CloseWithSound(withSound);
    LeaveInGameMenu(c);
}

void ExitToMainMenu() {
    if (!AI::ExecuteMenuControllerCommand(LeaveLevelRequest, 0))
        return;
    if (Core::CurrentGame() == 2)
        PlayVoiceLine(0x81004E);
    Input::SuppressHeldInputs();
    CloseWithSound(true);
    LeaveInGameMenu(Controller());
}

void QuitToMainMenu() {
    ControllerState& c = Controller();
    // A second quit during the countdown must not start it afresh.
    if (c.delayedExitRunning)
        return;
    // Only game 0 waits, and only from the in-game menu; a quit from page 15 or 16 without that
    // menu leaves at once.
    if (Core::CurrentGame() != 0 || !c.inGameMenuOpen) {
        ExitToMainMenu();
        return;
    }
    PlayMenuCue(6);
    c.delayedExitRunning = true;
    c.delayedExitSeconds = DelayedExitSeconds;
}

void TickDelayedExit(float dt) {
    ControllerState& c = Controller();
    if (!c.delayedExitRunning)
        return;
    // Starting from 1.0, ticks of 0.4 s leave 0.6, 0.2 and -0.2, so the third one exits.
    c.delayedExitSeconds -= dt;
    if (c.delayedExitSeconds > 0.0f)
        return;
    // Stopped before the exit, so a refused request is not repeated on each tick.
    StopDelayedExit(c);
    ExitToMainMenu();
}

void RetryLevel() {
    if (!AI::ExecuteMenuControllerCommand(RetryRequest, 0))
        return;
    ControllerState& c = Controller();
    c.menuPause = false;
    // The popup decides about the sound if one is open. The pointer does not own the page and is
    // used only before CloseMenus.
    const UI::Page* target = c.overlay ? c.overlay.get() : c.page.get();
    if (target && target->PlaysMenuSounds() && Audio::Session::IsReady()) {
        if (Core::CurrentGame() == 2)
            PlaySlotSound(1, ThirdGameCloseSlotSound);
        else
            PlayMenuCue(3);
    }
    CloseMenus();
    Log::InfoFormatted("menu: retry requested");
}

bool OpenSaveMenu(std::int32_t flags) {
    if (!OpenMenu(SaveMenuId, OpenMode::Forward))
        return false;
    // Stored only for a menu that opened; LeaveSaveMenu sends the flags back with its request.
    Controller().saveRequestFlags = flags;
    return true;
}

bool IsNavMapAvailable() {
    return Core::CurrentGame() == 1 && AI::Natives::NavMapAvailable() &&
           AI::Natives::CurrentLevelRegion() != 0;
}

std::vector<SpecialLoadMap> SpecialLoadMaps() {
    std::vector<SpecialLoadMap> maps;
    if (Core::CurrentGame() == 2) {
        std::uint32_t number = 0;
        for (const char* name : ThirdGameMaps)
            maps.push_back({number++, name});
        if (Profiles::ChariotRacesAvailable)
            for (const char* name : ThirdGameRaceMaps)
                maps.push_back({number++, name});
        return maps;
    }
    for (std::uint32_t n = 0;; ++n) {
        char key[16];
        // Keys run SL_000, SL_001 and so on, and the first name not found ends the list, so the
        // numbers in the text data must have no gap.
        std::snprintf(key, sizeof key, "SL_%03u", n);
        std::string name = Text::LookupMenuText("MapNames", key);
        if (name.empty() || name == "!MISSING!")
            break;
        maps.push_back({n, std::move(name)});
    }
    // Byte order (unsigned), shorter first on a common prefix, then by number.
    std::sort(maps.begin(), maps.end(), [](const SpecialLoadMap& a, const SpecialLoadMap& b) {
        const int order = a.name.compare(b.name);
        // The number travels with the name, so sorting does not change which map an entry starts;
        // it also settles the order of equal names.
        return order != 0 ? order < 0 : a.number < b.number;
    });
    return maps;
}

} // namespace Engine::Menu
