// The combo list's move tables: pages of text items (a key name or key id, a kind and an entry index)
// in the menu texts' sections "P_Combo_1".. ; the first item of every page is its subtitle.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace Engine::Menu {

enum class ComboItemKind : std::uint8_t {
    Subtitle = 0,
    Heading = 1,
    MoveKeys = 2,
    Description = 3,
};

struct ComboItem {
    std::string_view name; // empty: the key is `id`
    std::uint32_t id = 0;
    ComboItemKind kind = ComboItemKind::Subtitle;
    unsigned index = 0;
};

struct ComboPage {
    std::string_view section;
    std::span<const ComboItem> items;
};

// The table of the current game and, in the third game, of the player form: the first and second game's
// (10 pages), the third game's (7) or its alternate form's (6).
std::span<const ComboPage> CurrentComboTable();

} // namespace Engine::Menu
