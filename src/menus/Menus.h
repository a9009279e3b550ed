// The menus as the shell sees them: the controller's state, the per-frame tick, events, and the menu
// resources.
#pragma once

#include "core/platform/Events.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace Engine::UI {
class Page;
}

namespace Engine::Menu {

struct ControllerState {
    int openPageId = -1;       // the open menu page (-1: none)
    int state = 0;             // 0 idle, 1 and 2 a transition
    int transitionTarget = -1; // the menu a transition heads for
    bool overlayOpen = false;
    bool scriptRequestOpen = false;
    bool inGameMenuOpen = false;
    bool inGameMenuPause = false;
    bool openInGameMenuAfterMap = false;
    bool noGamepad = false;
    // The page that receives input: the overlay when one is open, else the current page.
    UI::Page* overlayPage = nullptr;
    UI::Page* page = nullptr;
    // The popup page shown over the open page (UI::ShowPopup installs it); overlayOpen and overlayPage
    // follow it. The controller is its one owner (shared only so that the state stays copyable for
    // snapshots).
    std::shared_ptr<UI::Page> overlay;
    // A popup overlay was opened: the pointer returns to savedPointer (canvas units) once no overlay is
    // open any more.
    bool restorePointer = false;
    float savedPointer[2] = {};
    // The two pending page requests.
    int pendingPage = -1;
    int pendingOverlay = -1;
    // Script menu requests.
    std::uint32_t openRequestIds[2] = {};
    int currentRequest = -1;
};

ControllerState& Controller();

// The region whose texts the menus show, as the scripts set it (-1: none; the teardown sets it back).
int& Region();

// The start-up check of the menu resources with the menus' loader: installs the current game's menu font
// and builds the TrueType font sets.
bool CheckMenuResources(Resource::GameResourceLoader& loader);
void CloseMenus();
bool FallBackToGameLanguage();
void HandleEvent(const Platform::Event& event);
void InstallSubtitleMenuTexts();
// The in-game menu is open, or a menu 14 to 17 is open or being opened.
bool IsInGameMenuContext();
// A menu 5 to 9 is open or being opened.
bool IsMenuOpen();
// The current game's Special Load Maps as (index, name) pairs.
std::vector<std::pair<std::uint32_t, std::string>> ListSpecialLoadMaps();
void OpenInGameMenu();
void ReleaseMenuResources();
void ResetScriptRequests();
// The per-frame menu work with the scaled frame seconds.
void Tick(float seconds);

} // namespace Engine::Menu
