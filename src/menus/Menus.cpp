#include "menus/Menus.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "menus/MenuImages.h"
#include "menus/MenuSounds.h"
#include "resources/GameResourceLoader.h"
#include "subtitles/Subtitles.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/TextureCache.h"

namespace Engine::Menu {
namespace {

// The menu resource packs of the second and third games, tried in this order.
constexpr std::uint32_t MenuResourcePacks[] = {0xFF0B5CBAu, 0xFF0E01F5u};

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

// Until the menu pages load their resources, the check installs the menu font (through the first menu
// resource pack that opens, in the games that keep their font textures there) and the font sets; a menu
// font that cannot be installed is logged and start-up goes on without it.
bool CheckMenuResources(Resource::GameResourceLoader& loader) {
    if (Core::CurrentGame() != 0) {
        for (const std::uint32_t pack : MenuResourcePacks)
            if (loader.OpenPack(pack))
                break;
    }
    const bool font = Text::SelectMenuFont(loader);
    loader.EndLoad();
    if (!font)
        Log::Error("ui: font resource or texture is unavailable");
    UI::ReloadFontSets();
    return true;
}

// Idle forms until the menus are built: no page opens and the game has no Special Load Maps.
void CloseMenus() {
    ControllerState& c = Controller();
    c.openPageId = -1;
    c.state = 0;
    c.transitionTarget = -1;
    c.overlayOpen = false;
    c.overlayPage = nullptr;
    c.overlay.reset();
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

void ReleaseMenuResources() {
    // Cached draw states of the images released here must not be taken for new ones.
    UI::ClearTextureCache();
    ++ImageGeneration();
}

void ResetScriptRequests() {}

// The pages are not built yet: the tick clears the focus-sound flag and finds this frame's subtitle cues.
void Tick(float) {
    FocusSoundPlayed() = false;
    Subtitles::Update();
}

} // namespace Engine::Menu
