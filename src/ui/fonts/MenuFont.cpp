#include "ui/fonts/MenuFont.h"

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "menus/MenuImages.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/TextureStore.h"
#include "ui/TextFrame.h"

#include <memory>

namespace Engine::Text {
namespace {

using Resource::Textures::Texture;

// The second game's font texture and the third game's second font.
constexpr std::uint32_t SecondGameFontKey = 0x2F008574u;
constexpr std::uint32_t ThirdGameSecondFontKey = 0x6800FC12u;

struct InstalledFonts {
    std::shared_ptr<const Texture> current;
    std::shared_ptr<const Texture> second;
    std::uint64_t generation = 0;
};

InstalledFonts& Installed() {
    static InstalledFonts fonts;
    return fonts;
}

// Replaces an installed font; the old one stays alive for the quads of this frame that name its pixels.
void Replace(std::shared_ptr<const Texture>& slot, std::shared_ptr<const Texture> font) {
    UI::KeepUntilFrameEnd(std::move(slot));
    slot = std::move(font);
}

// The first game's font: kind 0 of the menu images that the menu resources loaded from the data archive.
bool FirstGameFont(Texture& out) {
    const Texture* font = Menu::MenuImage(0);
    if (!font)
        return false;
    out = *font;
    return true;
}

// A texture key (through the key replacement map) loaded and resolved.
const Texture* LoadedTexture(Resource::GameResourceLoader& loader, std::uint32_t key) {
    const std::uint32_t redirected = vur::Archive::RemapKeyThroughRanges(key);
    if (!loader.LoadTexture(redirected))
        return nullptr;
    return Resource::Textures::Resolve(redirected);
}

bool Usable(const Texture& font) {
    return font.font.valid && font.width != 0 && font.height != 0 && !font.pixels.empty();
}

} // namespace

const Texture* CurrentMenuFont() {
    return Installed().current.get();
}

const Texture* SecondMenuFont() {
    return Installed().second.get();
}

std::uint64_t MenuFontGeneration() {
    return Installed().generation;
}

bool SelectMenuFont(Resource::GameResourceLoader& loader) {
    auto candidate = std::make_shared<Texture>();
    switch (Core::CurrentGame()) {
    case 0:
        if (!FirstGameFont(*candidate))
            return false;
        break;
    case 1: {
        const Texture* font = LoadedTexture(loader, SecondGameFontKey);
        if (!font)
            return false;
        *candidate = *font;
        break;
    }
    default:
        if (!LoadMenuFont(loader, *candidate))
            return false;
        break;
    }
    if (!Usable(*candidate))
        return false;

    InstalledFonts& installed = Installed();
    Replace(installed.current, std::move(candidate));
    Replace(installed.second, nullptr);
    ++installed.generation;
    if (Core::CurrentGame() == 2) {
        const Texture* second = LoadedTexture(loader, ThirdGameSecondFontKey);
        if (second && second->font.valid)
            installed.second = std::make_shared<const Texture>(*second);
    }
    return true;
}

void ReleaseMenuFonts() {
    InstalledFonts& installed = Installed();
    installed.current.reset();
    installed.second.reset();
}

} // namespace Engine::Text
