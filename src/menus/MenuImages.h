// The menus' images as the text drawing sees them.
#pragma once

#include <cstdint>

namespace Engine::Menu {

// Raised whenever the menus reload or release their images (menu images, savepoint pictures, the UI
// texture cache); cached draw states of menu textures compare it. The menus load no images yet, so it
// stays 0.
std::uint64_t& ImageGeneration();

} // namespace Engine::Menu
