// The persistent-state records of the world as the save payload carries them whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace Engine::World::PersistentState {

// Games 1 and 2: up to 4000 records of 12 bytes and 100 of 36 bytes; game 0: up to 1000 records of
// 36 bytes in the first 36000 bytes.
inline constexpr std::size_t TableBytes = 51600;

struct Record {
    std::uint32_t key = 0;
};

struct SaveTable {
    std::array<std::uint8_t, TableBytes> records{};
    std::uint64_t count12 = 0;
    std::uint64_t count36 = 0;
    std::map<std::uint32_t, std::shared_ptr<Record>> live; // keyed map of live records
};

SaveTable& Table();
// Empties the map of live records.
void Clear();

} // namespace Engine::World::PersistentState
