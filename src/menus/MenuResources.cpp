/*
 * Fills the menus' image stores and builds the font sets, each game by its own path: the first
 * decodes entries of the data archive, the other two copy textures out of resource packs, and the
 * third also decodes course previews. Pack work runs on one shared loader in the order open, load,
 * copy, end. The copies belong to the stores and so outlive the load. LoadMenuResources drives all
 * this; FallBackToGameLanguage changes the language, refreshes the registry, releases the stores
 * and runs it again. The subtitle translations take a separate path and touch no image.
 */
#include "menus/MenuResources.h"

#include "archive/MainArchive.h"
#include "archive/CampaignOverlays.h"
#include "archive/ResourcePack.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/config/GameSettings.h"
#include "menus/CoursePreviews.h"
#include "menus/MenuImages.h"
#include "profiles/ProfileLayout.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Dds.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureHeader.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/Subtitles.h"
#include "text/EngineText.h"
#include "text/LocalisationData.h"
#include "text/MenuLocalization.h"
#include "text/TextLanguages.h"
#include "ui/faces/CodePoints.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/widgets/TextureCache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace Engine::Menu {
namespace {

using Resource::Textures::Texture;

// The first game's menu images in kind order; kind 0 is a font texture, the others DDS images.
constexpr std::array<std::string_view, 12> MenuImageEntries = {
    "menu/fonts/kestrelfont 36.tqf",
    "menu/texture/vur.dds",
    "menu/texture/shmuecopy.dds",
    "menu/texture/officialcursor_alpha2_desaturated.dds",
    "menu/texture/b_list_up.dds",
    "menu/texture/b_list_down.dds",
    "menu/texture/cursor_edit.dds",
    "menu/texture/footer.dds",
    "menu/texture/header.dds",
    "menu/texture/surfacelink.dds",
    "menu/texture/handle2.dds",
    "menu/texture/ligne.dds",
};
// The savepoint pictures' numbers: 0..41, then 99.
constexpr std::uint32_t LastNumberedSavepoint = 41;
// The numbers 42 to 98 have no picture, which makes 42 + 1 = 43 in all.
constexpr std::uint32_t FinalSavepoint = 99;
// The third game's course previews are menu images 12..15.
constexpr std::uint32_t FirstCoursePreviewKind = 12;

// Views the same memory without a copy, so the span must not outlive the characters behind it.
std::span<const std::uint8_t> Bytes(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// The entry's bytes decoded (a font texture for kind 0, else DDS); null when missing or undecodable.
std::unique_ptr<Texture> DecodeEntry(const Text::LocalisationData& data, std::string_view name, bool font) {
    // A missing entry can show itself as an exception or as an empty result. Both become null
    // here, so the caller has a single failure to test.
    std::optional<std::string_view> file;
    try {
        file = data.FindFile(name);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
    if (!file)
        return nullptr;
    auto image = std::make_unique<Texture>();
    const bool decoded = font ? Resource::Textures::DecodeFontTexture(Bytes(*file), *image)
                              : Resource::Textures::DecodeDds(Bytes(*file), *image);
    return decoded ? std::move(image) : nullptr;
}

// The file's bytes are moved into the parsed archive. The caller keeps the returned object alive
// while it decodes, since the entries it finds there are views that own nothing.
std::optional<Text::LocalisationData> OpenDataArchive() {
    std::string bytes;
    if (Files::ReadWholeFile(Text::LocalDataArchivePath(), bytes) != Files::WholeFileRead::Read)
        return std::nullopt;
    return Text::LocalisationData::Parse(std::move(bytes));
}

// Previews are numbered from 1 but stored from kind 12, so number 1 becomes 12 + 1 - 1 = 12 and
// number 2 becomes 13. Previews stored before a failing one stay in the store.
bool LoadCoursePreviews() {
    for (std::size_t number = 1; number <= CoursePreviewCount; ++number) {
        auto image = std::make_unique<Texture>();
        if (!Resource::Textures::DecodeDds(CoursePreviewDds(number), *image)) {
            Log::ErrorFormatted("ui: multiplayer preview %zu is missing or invalid", number);
            return false;
        }
        MenuImages()[FirstCoursePreviewKind + static_cast<std::uint32_t>(number) - 1] = std::move(image);
    }
    return true;
}

void LoadCampaignLogos(Resource::GameResourceLoader& loader) {
    const vur::Archive::CampaignRecord* other = Profiles::OtherCampaign();
    if (!other)
        return;
    // The second logo is tried only when the first was stored. A failure is logged and goes no
    // further, because the menus can run without the logos.
    if (!LoadPackTexture(loader, other->logoTexturePackKey, other->logoTextureKey) ||
        !LoadPackTexture(loader, other->ownLogoTexturePackKey, other->ownLogoTextureKey))
        Log::Error("ui: campaign logos are unavailable");
}

// The first menu resource pack that opens, left open; none when neither does.
std::optional<std::uint32_t> OpenMenuResourcePack(Resource::GameResourceLoader& loader) {
    // The pack that opens stays open for the caller, who must end the load. The order of
    // MenuResourcePacks decides which one wins when both could open.
    for (const std::uint32_t pack : MenuResourcePacks)
        if (loader.OpenPack(pack))
            return pack;
    return std::nullopt;
}

// The keys of the pack's texture records, each once in pack order: records whose payload is a texture
// resource of the record's own key with the header's three markers. Other records (font descriptors,
// string tables) carry no such header.
std::vector<std::uint32_t> PackTextureKeys(vur::Archive::BigFile& archive, std::uint32_t pack) {
    const vur::Archive::ResourcePack resources = vur::Archive::ReadResourcePack(archive, pack);
    std::vector<std::uint32_t> keys;
    // A key already collected is skipped, so texture records with the keys A, B, A give A, B. The
    // search is linear over the keys kept so far.
    for (const vur::Archive::PackRecord& record : resources.records) {
        Resource::Textures::TextureHeader header;
        if (!Resource::Textures::ParseTextureHeader(resources.Payload(record), record.key, header) ||
            !header.marked || std::find(keys.begin(), keys.end(), record.key) != keys.end())
            continue;
        keys.push_back(record.key);
    }
    return keys;
}

// Loads every texture of the open menu resource pack (through the campaign overlay's redirection) and
// keeps those with pixels in the pack images under their own keys, so that the pages' textures resolve
// after the pack's load has ended. A texture that does not decode is left out; the pages draw nothing
// for it.
void LoadMenuPackTextures(Resource::GameResourceLoader& loader, std::uint32_t pack) {
    vur::Archive::BigFile* archive = loader.Archive();
    if (!archive)
        return;
    for (const std::uint32_t key : PackTextureKeys(*archive, pack)) {
        // The texture is loaded and resolved under the redirected key but stored under the
        // original one, because the pages ask by the key they know. If A redirects to B, the
        // pixels of B end up in the pack images under A.
        const std::uint32_t redirected = vur::Archive::RemapKeyThroughRanges(key);
        if (!loader.LoadTexture(redirected))
            continue;
        // The copy includes the pixels, so it no longer depends on the registry's texture. A later
        // pack with the same key replaces the earlier copy.
        const Texture* texture = Resource::Textures::Resolve(redirected);
        if (texture && !texture->pixels.empty())
            PackImages()[key] = std::make_unique<Texture>(*texture);
    }
}

} // namespace

// Entries are overwritten key by key and the stores are not emptied first. To drop what another
// language or game left behind, call ReleaseMenuImages before this. A false result can leave some
// stores already filled.
bool LoadMenuResources(Resource::GameResourceLoader& loader) {
    // Raised before anything is loaded, so cached draw states count as outdated even when a later
    // step fails.
    ++ImageGeneration();
    const int game = Core::CurrentGame();
    // The logos, and the third game's textures below, come before the menu resource pack: each
    // LoadPackTexture opens a pack and ends the load itself, which would cut off a menu pack
    // already left open.
    if (game != 0)
        LoadCampaignLogos(loader);
    if (game == 2) {
        if (!LoadCoursePreviews()) {
            Log::Error("ui: menu images are unavailable");
            return false;
        }
        if (!LoadPackTextures(loader, ThirdGameMenuPack, ThirdGameMenuTextures) ||
            (Profiles::ChariotRacesAvailable &&
             !LoadPackTextures(loader, ChariotPreviewPack, ChariotPreviewTextures))) {
            Log::Error("ui: menu images are unavailable");
            return false;
        }
    }
    if (game == 0 && !LoadDataArchiveImages()) {
        Log::Error("ui: menu images are unavailable");
        return false;
    }
    // Stays empty in the first game, whose images come from the data archive; the loop over the
    // remaining packs below then adds nothing.
    std::optional<std::uint32_t> menuPack;
    if (game != 0) {
        menuPack = OpenMenuResourcePack(loader);
        if (!menuPack) {
            Log::Error("ui: menu resource pack is unavailable");
            return false;
        }
        // The pages ask for the packs' textures by key long after the load has ended.
        LoadMenuPackTextures(loader, *menuPack);
    }
    // The second game's font texture lies in the menu resource pack opened above.
    const bool font = Text::SelectMenuFont(loader);
    // Ends the load before the font result is tested, so that a missing font does not leave the
    // pack open. It must also come after the font selection, which may read from that pack.
    loader.EndLoad();
    // The other menu resource pack after it, when it opens too, adds its textures.
    bool after = false;
    // Only packs listed behind the one already loaded are tried. If the first opened, after turns
    // true at the end of its round and the second is tried; if only the second opened, the loop
    // ends with nothing more to do. A pack that does not open here is no error.
    for (const std::uint32_t pack : MenuResourcePacks) {
        if (after && loader.OpenPack(pack)) {
            LoadMenuPackTextures(loader, pack);
            loader.EndLoad();
        }
        after = after || (menuPack && pack == *menuPack);
    }
    if (!font) {
        Log::Error("ui: font resource or texture is unavailable");
        return false;
    }
    // Reached only when the images and the font are in place; after a failure the font sets are
    // left as they were.
    UI::ReloadFontSets();
    return true;
}

bool LoadDataArchiveImages() {
    const std::optional<Text::LocalisationData> data = OpenDataArchive();
    if (!data)
        return false;
    // Both sets are built in local stores first. Any early return drops them and leaves the shared
    // stores untouched.
    ImageStore images;
    for (std::size_t kind = 0; kind < MenuImageEntries.size(); ++kind) {
        std::unique_ptr<Texture> image = DecodeEntry(*data, MenuImageEntries[kind], kind == 0);
        if (!image) {
            Log::ErrorFormatted("ui: VURData menu resource '%.*s' is missing or invalid",
                                static_cast<int>(MenuImageEntries[kind].size()), MenuImageEntries[kind].data());
            return false;
        }
        images[static_cast<std::uint32_t>(kind)] = std::move(image);
    }
    ImageStore savepoints;
    for (std::uint32_t number = 0; number <= FinalSavepoint; ++number) {
        if (number > LastNumberedSavepoint && number != FinalSavepoint)
            continue;
        char name[48];
        // The number is padded to two digits: 7 gives sp_07.dds and 99 gives sp_99.dds. The
        // longest name has 33 characters, so it fits the 48 bytes with its terminator.
        std::snprintf(name, sizeof name, "menu/texture/savepoints/sp_%02u.dds", number);
        std::unique_ptr<Texture> image = DecodeEntry(*data, name, false);
        if (!image) {
            Log::ErrorFormatted("ui: VURData savepoint resource '%s' is missing or invalid", name);
            return false;
        }
        savepoints[number] = std::move(image);
    }
    // The widgets' cache is emptied before the swap. Afterwards the local stores hold the old
    // images and destroy them on return, so no cached state may still refer to them.
    UI::ClearTextureCache();
    MenuImages().swap(images);
    SavepointImages().swap(savepoints);
    return true;
}

bool LoadPackTexture(Resource::GameResourceLoader& loader, std::uint32_t pack, std::uint32_t key) {
    if (!loader.OpenPack(pack)) {
        Log::ErrorFormattedU32("ui: texture pack %08X is unavailable", pack);
        return false;
    }
    const std::uint32_t redirected = vur::Archive::RemapKeyThroughRanges(key);
    // The result is kept in a flag instead of returning early, so that each outcome after a
    // successful open passes through EndLoad.
    bool stored = false;
    if (loader.LoadTexture(redirected)) {
        // LoadTexture marked the slot resident.
        const Texture* texture = Resource::Textures::Resolve(redirected);
        if (texture && !texture->pixels.empty()) {
            PackImages()[key] = std::make_unique<Texture>(*texture);
            stored = true;
        } else {
            Log::ErrorFormattedU32("ui: texture %08X has no pixels", key);
        }
    } else {
        Log::ErrorFormattedU32("ui: texture %08X is unavailable", redirected);
    }
    loader.EndLoad();
    return stored;
}

bool LoadPackTextures(Resource::GameResourceLoader& loader, std::uint32_t pack,
                      std::span<const std::uint32_t, 3> keys) {
    // all_of stops at the first key that fails; textures stored before it remain. The pack is
    // opened and ended once per key.
    return std::all_of(keys.begin(), keys.end(),
                       [&](std::uint32_t key) { return LoadPackTexture(loader, pack, key); });
}

void ReleaseMenuImages() {
    ++ImageGeneration();
    // Cached draw states of the images released here must not be taken for new ones.
    UI::ClearTextureCache();
    // Pointers handed out by the image lookups dangle from here on, so callers must look the
    // images up again.
    MenuImages().clear();
    SavepointImages().clear();
    PackImages().clear();
}

void ReloadMenuTextures(Resource::GameResourceLoader& loader, const std::set<std::uint32_t>& changed) {
    vur::Archive::BigFile* archive = loader.Archive();
    if (!archive)
        return;
    for (const std::uint32_t pack : MenuResourcePacks) {
        const vur::Archive::ResourcePack resources = vur::Archive::ReadResourcePack(*archive, pack);
        std::vector<std::uint32_t> collected;
        for (const vur::Archive::PackRecord& record : resources.records) {
            // Records without a texture slot, such as string tables, drop out here, as do repeated
            // keys.
            const Resource::Textures::Slot* slot = Resource::Textures::FindSlotByKey(record.key);
            if (!slot || std::find(collected.begin(), collected.end(), record.key) != collected.end())
                continue;
            // A texture counts when the language change touched it or when it is loaded now. One
            // that is neither is left for its next ordinary load.
            if (changed.count(record.key) != 0 || Resource::Textures::Find(record.key) != nullptr)
                collected.push_back(record.key);
        }
        // The keys are collected before the pack is opened, so a pack with nothing to reload costs
        // no load.
        if (collected.empty() || !loader.OpenPack(pack))
            continue;
        for (const std::uint32_t key : collected) {
            // The old texture is removed before the load. If the load fails, the error is logged
            // and the remaining keys are still tried.
            Resource::Textures::RemoveTexture(key);
            if (!loader.LoadTexture(key))
                Log::ErrorFormattedU32("ui: menu texture 0x%08X did not reload", key);
        }
        loader.EndLoad();
    }
}

bool FallBackToGameLanguage(Resource::GameResourceLoader& loader) {
    // An empty pack folder means that the game folder's own language is already in use. Stopping
    // here keeps a second failure from starting the same fallback again.
    const Text::TextLanguage* current = Text::CurrentTextLanguage();
    if (!current || current->packFolder.empty())
        return false;
    Log::ErrorFormatted("ui: the language pack '%s' has unusable menu fonts or images; using the game "
                        "folder's own language",
                        current->name.c_str());
    Config::SetTextLanguage(std::string());
    // An empty optional means the switch failed, while an empty set is a switch that changed no
    // texture and still continues.
    const std::optional<std::set<std::uint32_t>> changed = Text::SwitchTextLanguage();
    if (!changed)
        return false;
    // The order matters: end the earlier load, refresh the registry's textures, drop the stores'
    // copies of the old language, then load. Loading before the refresh could copy old textures
    // into the stores again.
    loader.EndLoad();
    ReloadMenuTextures(loader, *changed);
    ReleaseMenuImages();
    return LoadMenuResources(loader);
}

void InstallSubtitleMenuTranslations() {
    const std::span<const Text::EngineTextRow> keys = Text::EngineTextKeys();
    // A static empty map lets the reference below bind to either side without copying, and stays
    // valid for the whole loop.
    static const std::map<std::string, std::string> none;
    const std::optional<Subtitles::Document>& document = Subtitles::LoadedDocument();
    const std::map<std::string, std::string>& source = document ? document->menu : none;
    Text::TranslationMap translations;
    for (const auto& entry : source) {
        const std::string& key = entry.first;
        // Keys are compared exactly with the engine's own rows, so a difference in case alone
        // makes an entry unknown.
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&key](const Text::EngineTextRow& row) { return row.key == key; });
        if (!known) {
            Log::WarnFormatted("ui: the subtitle file translates an unknown menu entry '%s'", key.c_str());
            continue;
        }
        translations.emplace(key, Text::DecodeBraceHexEscapes(entry.second));
    }
    // Runs even with an empty map, so that calling this without a subtitle document installs no
    // translations instead of skipping the step.
    Text::InstallEngineTextTranslations(std::move(translations));
}

} // namespace Engine::Menu
