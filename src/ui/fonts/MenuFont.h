// The menu font: one bitmap font texture per game (a texture whose glyph table gives every single-byte
// menu-text code its atlas cell and metrics) that menus, screen texts and text drawing use. The first
// game's comes with the menu images of "VURData.bf", the second game's is texture 0x2F008574, the third
// game's is built from "Fonts/VUR3_54.TQF" of the menu language folder and its page textures, with
// texture 0x6800FC12 installed beside it. Main thread only.
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Text {

// The installed fonts (null: none) and the count of installations; text caches compare the generation.
const Resource::Textures::Texture* CurrentMenuFont();
const Resource::Textures::Texture* SecondMenuFont();
std::uint64_t MenuFontGeneration();

// Chooses, checks and installs the current game's font (the second font too in the third game), raising
// the generation; false leaves the installed fonts and the generation as they were. The loader's pack of
// menu textures must be open in the second and third games.
bool SelectMenuFont(Resource::GameResourceLoader& loader);
// Reads "Fonts/VUR3_54.TQF" of the menu language folder and builds it with its page textures into out;
// false (logged) when the file, a page or the build fails.
bool LoadMenuFont(Resource::GameResourceLoader& loader, Resource::Textures::Texture& out);
// The same for a file path.
bool LoadMenuFont(Resource::GameResourceLoader& loader, const std::filesystem::path& path,
                  Resource::Textures::Texture& out);
// Releases both installed fonts (the teardown).
void ReleaseMenuFonts();

} // namespace Engine::Text
