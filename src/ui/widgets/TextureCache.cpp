/*
 * Finds the pixels behind an image source and keeps copies of game textures that come from the
 * texture store. Game keys are looked up in the menu packs, then in the cache, then in the store,
 * with a load through the given loader as the last resort. Menu images and savepoint pictures
 * bypass the cache. The campaign helpers at the end only choose keys, and offer a campaign picture
 * only if the packs hold it.
 */
#include "ui/widgets/TextureCache.h"

#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "menus/MenuImages.h"
#include "profiles/ProfileLayout.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/TextureStore.h"
#include "ui/widgets/Records.h"

#include <map>

namespace Engine::UI {
namespace {

using Record = Resource::Textures::Texture;

std::map<std::uint32_t, Record>& UiTextures() {
    static std::map<std::uint32_t, Record> textures;
    return textures;
}

const Record* WithPixels(const Record* record) {
    return record != nullptr && !record->pixels.empty() ? record : nullptr;
}

const Record* GameTexture(std::uint32_t key, Resource::GameResourceLoader* loader) {
    // The menu packs' textures, loaded with the menu resources, first.
    if (const Record* packed = WithPixels(Menu::PackImage(key)))
        return packed;
    // Map nodes do not move on insertion, so a returned pointer survives later additions and dies
    // with ClearTextureCache.
    auto& textures = UiTextures();
    // A hit needs no pixel check, because records without pixels are turned away before the
    // insertion below.
    if (const auto found = textures.find(key); found != textures.end())
        return &found->second;
    const std::uint32_t replaced = vur::Archive::RemapKeyThroughRanges(key);
    const Record* record = Resource::Textures::Resolve(replaced);
    // Only an absent record triggers a load; one that is present but has no pixels does not.
    if (record == nullptr && loader != nullptr) {
        loader->LoadTexture(replaced);
        record = Resource::Textures::Resolve(replaced);
    }
    if (WithPixels(record) == nullptr)
        return nullptr;
    // Stored under the requested key, not the remapped one, since the lookup above runs before the
    // remap.
    return &textures.emplace(key, *record).first->second;
}

} // namespace

const Record* ResolveImage(const ImageSource& image, Resource::GameResourceLoader* loader) {
    switch (image.kind) {
    case 0:
        return GameTexture(image.id, loader);
    case 1:
        return WithPixels(Menu::MenuImage(image.id));
    case 2:
        return WithPixels(Menu::SavepointImage(image.id));
    default:
        return nullptr;
    }
}

bool TextureCached(std::uint32_t key) {
    return UiTextures().contains(key);
}

std::size_t CachedTextureCount() {
    return UiTextures().size();
}

void ClearTextureCache() {
    UiTextures().clear();
}

std::optional<std::uint32_t> ProfileTextureKey(std::uint32_t campaignId) {
    const vur::Archive::CampaignRecord* other = Profiles::OtherCampaign();
    if (other == nullptr)
        return std::nullopt;
    const std::uint32_t key = campaignId == other->campaignId ? other->logoTextureKey : other->ownLogoTextureKey;
    if (Menu::PackImage(key) == nullptr)
        return std::nullopt;
    return key;
}

std::uint32_t CampaignImageKey(std::uint32_t defaultKey) {
    std::uint32_t key = 0;
    switch (Profiles::CurrentCampaignId()) {
    case 1:
        key = 0x2F004D33u;
        break;
    case 2:
        key = 0x8F018226u;
        break;
    default:
        return defaultKey;
    }
    // The default key is returned without checking that the packs hold it.
    return Menu::PackImage(key) != nullptr ? key : defaultKey;
}

} // namespace Engine::UI
