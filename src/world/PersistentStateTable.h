// The persistent-state records as the save payload carries them whole: the record table and its two
// record counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::World::PersistentState {

// Games 1 and 2: up to 4000 records of 12 bytes, then up to 100 of 36 bytes; game 0: up to 1000
// records of 36 bytes in the first 36000 bytes.
inline constexpr std::size_t TableBytes = 51600;

struct SaveTable {
    std::array<std::uint8_t, TableBytes> records{};
    std::uint64_t count12 = 0;
    std::uint64_t count36 = 0;
};

SaveTable& Table();

} // namespace Engine::World::PersistentState
