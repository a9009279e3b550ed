// The menus' images: the menu images by kind, the savepoint pictures by number, the menu pack textures by
// key, and the generation that cached draw states of menu textures compare. The menu resources
// (menus/MenuResources.h) fill and release the stores. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Menu {

using ImageStore = std::map<std::uint32_t, std::unique_ptr<Resource::Textures::Texture>>;

// Kinds 0..11 (the first game's data archive; kind 0 the menu font) and 12..15 (the third game's
// multiplayer course previews).
ImageStore& MenuImages();
// The first game's savepoint pictures, numbers 0..41 and 99.
ImageStore& SavepointImages();
// The textures of the menu packs of the second and third games, by the key asked for.
ImageStore& PackImages();

// Raised whenever the menus reload or release their images; cached draw states of menu textures
// compare it.
std::uint64_t& ImageGeneration();

// The stored image of a kind, number or key; null when there is none.
const Resource::Textures::Texture* MenuImage(std::uint32_t kind);
const Resource::Textures::Texture* SavepointImage(std::uint32_t number);
const Resource::Textures::Texture* PackImage(std::uint32_t key);

} // namespace Engine::Menu
