// The key of a menu text: the hashes of its section and key names (local INI data and tagged-text
// packages) or a page id and an element id (binary packages); and the texts a menu package gives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Text {

struct MenuTextKey {
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    friend auto operator<=>(const MenuTextKey&, const MenuTextKey&) = default;
};

// Every occurrence of each key, in file order (menu-font bytes).
using MenuTextMap = std::map<MenuTextKey, std::vector<std::string>>;

// The standard CRC-32 of the name's bytes, as they are: no trimming, no case folding.
std::uint32_t MenuTextNameHash(std::string_view name);

} // namespace Engine::Text
