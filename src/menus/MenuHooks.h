// The operations between the controller, the game and the pages: choice popups and one-button message
// pages, the quit question, the in-game menu's open and close with the menus' pause, the level exits
// (retry, exit to the main menu and its delayed form), the save menu, the navigation map's availability,
// the menu marker and the Special Load Maps.
#pragma once

#include "ui/widgets/ChildList.h"
#include "ui/widgets/Popup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine::UI {
class Page;

// A popup of the text and the choices, with the default options.
std::unique_ptr<Popup> MakeChoicePopup(std::string text, std::vector<PopupChoice> choices);
} // namespace Engine::UI

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Menu {

// The main menu's quit question: "Yes" pushes the quit event, "No" closes the popup.
std::unique_ptr<UI::Popup> BuildQuitConfirmation();
// A page whose only child is a popup with the text and one button that answers the token's request
// with 1; none when the token slot holds 0.
std::unique_ptr<UI::Page> BuildScriptMessagePage(std::uint32_t& tokenSlot, std::string text,
                                                 std::string buttonLabel);

// Opens the in-game menu (page 12) and pauses the world; nothing when it is open or the page is refused.
void OpenInGameMenu();
// Closes the in-game menu (with the close sound when asked) and lets the world run.
void CloseInGameMenu(bool withSound);
// Game request 0: leaves the level for the main menu; nothing when refused.
void ExitToMainMenu();
// The exit at once, or in the first game's in-game menu after its cue and 1.0 s.
void QuitToMainMenu();
// The tick's count-down of the delayed exit.
void TickDelayedExit(float dt);
// Game request 6: retries the level; nothing when refused.
void RetryLevel();
// Opens the save page (17) with the flags passed back when it is left; false when refused.
bool OpenSaveMenu(std::int32_t flags);
// The second game's navigation map: its flag is set and the level has a region.
bool IsNavMapAvailable();
// Marks the first render-manager node of type 23 with creation value 93 of the loaded worlds.
void RaiseMenuMarker();

struct SpecialLoadMap {
    std::uint32_t number = 0;
    std::string name;
    bool operator==(const SpecialLoadMap&) const = default;
};
// The maps a Special Load and "--map" offer: the third game's built-in list (and the Chariot Races
// maps), the other games' "MapNames" menu texts sorted by name.
std::vector<SpecialLoadMap> SpecialLoadMaps();

} // namespace Engine::Menu
