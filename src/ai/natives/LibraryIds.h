// The library id table: the id of each of the 1451 library slots, in slot order (not sorted by id). The
// ids are data of the games' script compiler and are kept exactly as they are.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::AI {

inline constexpr int LibrarySlotCount = 1451;

// One entry per slot: the id and a zero word.
struct LibraryIdEntry {
    std::uint16_t id = 0;
    std::uint16_t zero = 0;
};

extern const std::array<LibraryIdEntry, LibrarySlotCount> LibraryIdTable;

} // namespace Engine::AI
