// The menus' images: the menu images by small id, the savepoint pictures by number, and the generation
// that cached draw states of menu textures compare.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Menu {

// Raised whenever the menus reload or release their images (menu images, savepoint pictures, the UI
// texture cache); cached draw states of menu textures compare it.
std::uint64_t& ImageGeneration();

// The menu image of an id (id 2 the first game's panel frame, id 6 its text caret) and the savepoint
// picture of a number; null when there is none. The menus load no resource packs yet: both come from the
// source a test installs, and there is none in the program.
const Resource::Textures::Texture* MenuImage(std::uint32_t id);
const Resource::Textures::Texture* SavepointImage(std::uint32_t number);

struct MenuImageSource {
    std::function<const Resource::Textures::Texture*(std::uint32_t)> menuImage;
    std::function<const Resource::Textures::Texture*(std::uint32_t)> savepointImage;
};
// Installs a source (an empty one removes it) and returns the previous one.
MenuImageSource SetMenuImageSourceForTesting(MenuImageSource source);

} // namespace Engine::Menu
