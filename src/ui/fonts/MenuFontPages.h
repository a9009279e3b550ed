// Where the third game's menu font finds its page textures: the first pages under fixed keys, the rest
// listed by a key list of the menu resource packs, each key naming a material whose first layer is the
// page's texture.
#pragma once

#include "archive/ResourcePack.h"

#include <cstdint>
#include <vector>

namespace Engine::Text {

// The texture keys of the first n pages (fewer when the chain ends), through the key replacement map.
std::vector<std::uint32_t> FindMenuFontPages(std::size_t n);
// One pack's step of the search: the keys found so far are extended from the pack's records while fewer
// than n are known.
void ExtendMenuFontPages(const vur::Archive::ResourcePack& pack, std::size_t n,
                         std::vector<std::uint32_t>& keys);

} // namespace Engine::Text
