// The third game's menu font: "Fonts/VUR3_54.TQF" of the menu language folder with its page textures.
#include "ui/fonts/MenuFont.h"

#include "core/Files.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/TextureStore.h"
#include "text/GameDataPath.h"
#include "text/GlyphCodeList.h"
#include "text/MenuLocalization.h"
#include "ui/fonts/MenuFontPages.h"

namespace Engine::Text {
namespace {

constexpr std::string_view MenuFontName = "Fonts/VUR3_54.TQF";

} // namespace

bool LoadMenuFont(Resource::GameResourceLoader& loader, Resource::Textures::Texture& out) {
    // Only the path is worked out here; the overload below does the loading.
    return LoadMenuFont(loader, GameDataPath(MenuLanguageFolder(), MenuFontName), out);
}

bool LoadMenuFont(Resource::GameResourceLoader& loader, const std::filesystem::path& path,
                  Resource::Textures::Texture& out) {
    const std::string name = path.string();
    std::string text;
    switch (Files::ReadWholeFile(path, text)) {
    case Files::WholeFileRead::NotOpened:
        Log::ErrorFormatted("ui: menu font '%s' is unavailable", name.c_str());
        return false;
    case Files::WholeFileRead::ReadFailed:
        return false;
    case Files::WholeFileRead::Read:
        break;
    }
    // The span borrows the bytes of text, which must stay alive and unchanged until the font is
    // built.
    const std::span file(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

    const std::size_t pages =
        Resource::Textures::FontFilePageCount(file, Resource::Textures::ParseFontFile(file));
    // For zero pages this returns an empty list without reading a pack.
    const std::vector<std::uint32_t> keys = FindMenuFontPages(pages);
    // Zero is tested by itself because an empty key list would match it. A partial result is
    // refused too: 5 pages with 3 keys found ends here.
    if (pages == 0 || keys.size() != pages) {
        Log::Error(Log::Format("ui: menu font '%s' draws on %zu texture pages; %zu found", name.c_str(),
                               pages, keys.size()));
        return false;
    }
    // Every page is loaded before the first is resolved, so no texture pointer is held across a
    // LoadTexture call.
    for (const std::uint32_t key : keys)
        if (!loader.LoadTexture(key))
            return false;
    // Keeps the order of the keys, so textures[i] is page i of the font file.
    std::vector<const Resource::Textures::Texture*> textures;
    for (const std::uint32_t key : keys)
        textures.push_back(Resource::Textures::Resolve(key));
    // The first use of out: every earlier failure leaves the caller's texture untouched.
    if (!Resource::Textures::BuildFontTexture(file, textures, GlyphCodeList(), out)) {
        Log::ErrorFormatted("ui: menu font '%s' or its texture pages are invalid", name.c_str());
        return false;
    }
    return true;
}

} // namespace Engine::Text
