#include "menus/Menus.h"

#include "subtitles/Subtitles.h"

namespace Engine::Menu {
namespace {

bool OpenOrOpening(int low, int high) {
    const ControllerState& c = Controller();
    if (c.openPageId >= low && c.openPageId <= high)
        return true;
    return (c.state == 1 || c.state == 2) && c.transitionTarget >= low && c.transitionTarget <= high;
}

} // namespace

ControllerState& Controller() {
    static ControllerState state;
    return state;
}

int& Region() {
    static int region = -1;
    return region;
}

bool IsInGameMenuContext() {
    return Controller().inGameMenuOpen || OpenOrOpening(14, 17);
}

bool IsMenuOpen() {
    return OpenOrOpening(5, 9);
}

// Idle forms until the menus are built: no page opens, the menu resources count as usable, and the
// game has no Special Load Maps.
bool CheckMenuResources() {
    return true;
}

void CloseMenus() {
    ControllerState& c = Controller();
    c.openPageId = -1;
    c.state = 0;
    c.transitionTarget = -1;
    c.overlayOpen = false;
    c.overlayPage = nullptr;
    c.page = nullptr;
}

bool FallBackToGameLanguage() {
    return false;
}

void HandleEvent(const Platform::Event&) {}

void InstallSubtitleMenuTexts() {}

std::vector<std::pair<std::uint32_t, std::string>> ListSpecialLoadMaps() {
    return {};
}

void OpenInGameMenu() {
    Controller().inGameMenuOpen = true;
}

void ReleaseMenuResources() {}

void ResetScriptRequests() {}

// The pages are not built yet: the tick finds this frame's subtitle cues.
void Tick(float) {
    Subtitles::Update();
}

} // namespace Engine::Menu
