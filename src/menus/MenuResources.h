// The menu resources: the first game's menu images and savepoint pictures from the data archive, the
// menu pack textures of the second and third games through the menus' resource loader, the third game's
// course previews, the menu font and the font sets, and the subtitle file's translations of the engine
// texts. Start-up loads them (falling back once to the game folder's own language), the language page
// reloads them, the teardown releases them. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <span>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Menu {

// The menu resource packs of the second and third games, tried in this order.
inline constexpr std::uint32_t MenuResourcePacks[] = {0xFF0B5CBAu, 0xFF0E01F5u};
// The third game's pack of menu textures and the Chariot Races previews' pack, with their textures.
inline constexpr std::uint32_t ThirdGameMenuPack = 0xFF0E0165u;
inline constexpr std::uint32_t ThirdGameMenuTextures[] = {0xD900A2F3u, 0xD900A2EEu, 0xD900A2E9u};
inline constexpr std::uint32_t ChariotPreviewPack = 0xFF0C4A10u;
inline constexpr std::uint32_t ChariotPreviewTextures[] = {0xF1C40001u, 0xF1C40002u, 0xF1C40003u};

// The start-up check: raises the image generation, then loads what the current game's menus need (the
// other campaign's logos only logged when missing) and the menu font, and builds the font sets. False
// (logged) when a required image, pack or the font is missing.
bool LoadMenuResources(Resource::GameResourceLoader& loader);
// The first game's twelve menu images and 43 savepoint pictures from the data archive; they replace the
// stored ones only when all of them decoded (false, logged, leaves the old ones).
bool LoadDataArchiveImages();
// Opens the pack, loads the texture (through the campaign overlay's redirection) and stores it under the
// key asked for; false (logged) when the pack, the texture or its pixels are missing. The load is ended
// on every path once the pack opened.
bool LoadPackTexture(Resource::GameResourceLoader& loader, std::uint32_t pack, std::uint32_t key);
// The same for three keys in order, stopping at the first failure.
bool LoadPackTextures(Resource::GameResourceLoader& loader, std::uint32_t pack,
                      std::span<const std::uint32_t, 3> keys);
// Raises the image generation and empties the three image stores and the widgets' texture cache.
void ReleaseMenuImages();
// After a text-language change: reloads the menu packs' textures that changed or are loaded.
void ReloadMenuTextures(Resource::GameResourceLoader& loader, const std::set<std::uint32_t>& changed);
// With a language pack selected: switches to the game folder's own language and loads the menu
// resources again; false at once for any other language, or when the switch or the load fails.
bool FallBackToGameLanguage(Resource::GameResourceLoader& loader);
// Installs the loaded subtitle file's "menu" translations of the engine texts (none without one); an
// unknown key is logged and left out.
void InstallSubtitleMenuTranslations();

} // namespace Engine::Menu
