// Texts the menu pages read from the game's string tables.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Menu {

// Entry index of the table: the third game's string-table entry with its references expanded, the other
// games' text group string (table 0xFFFFFFFF: none); formatted without arguments; empty when missing.
std::string TextFromTable(const Resource::GameResourceLoader& loader, std::uint32_t table,
                          std::uint32_t index);

} // namespace Engine::Menu
