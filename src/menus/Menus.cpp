#include "menus/Menus.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "menus/MenuImages.h"
#include "resources/GameResourceLoader.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/widgets/TextureCache.h"

namespace Engine::Menu {
namespace {

// The menu resource packs of the second and third games, tried in this order.
constexpr std::uint32_t MenuResourcePacks[] = {0xFF0B5CBAu, 0xFF0E01F5u};

} // namespace

int& Region() {
    static int region = -1;
    return region;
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

bool FallBackToGameLanguage() {
    return false;
}

void InstallSubtitleMenuTexts() {}

void ReleaseMenuResources() {
    // Cached draw states of the images released here must not be taken for new ones.
    UI::ClearTextureCache();
    ++ImageGeneration();
}

} // namespace Engine::Menu
