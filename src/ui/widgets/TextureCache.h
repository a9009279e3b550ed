// The UI's own copies of game textures: the first draw of a game texture key resolves it through the
// language overlay's key remaps and the texture store (loading it with the menus' loader when the store
// lacks it) and keeps a copy under the requested key, so later draws neither reload nor depend on the
// store's record staying. The menus clear it when they reload or release their resources. Main thread
// only.
#pragma once

#include <cstdint>
#include <optional>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::UI {

struct ImageSource;

// The record an image shows now: kind 1 the menu image of the id, kind 2 the savepoint picture of the
// number, kind 0 the menu packs' texture of the key when the menu resources loaded one, else the cached
// copy of the game texture key (resolved, loaded with `loader` when not null, and copied on its first
// use). Null when there is none or it has no pixels; a missing game texture is
// not remembered, so the next call tries again.
const Resource::Textures::Texture* ResolveImage(const ImageSource& image, Resource::GameResourceLoader* loader);

// True when the cache holds a copy for the key.
bool TextureCached(std::uint32_t key);
// How many keys the cache holds.
std::size_t CachedTextureCount();
// Drops every copy.
void ClearTextureCache();

// The current game's alternative campaign's picture key for a campaign id (its first picture for the
// alternative campaign itself, its second for any other), present only when the menu resources loaded
// it (Menu::PackImage); none without an alternative campaign.
std::optional<std::uint32_t> ProfileTextureKey(std::uint32_t campaignId);
// The current campaign's picture key (campaign 1: 0x2F004D33, campaign 2: 0x8F018226) when the menu
// resources loaded it, else the default key.
std::uint32_t CampaignImageKey(std::uint32_t defaultKey);

} // namespace Engine::UI
