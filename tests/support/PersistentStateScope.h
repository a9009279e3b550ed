// The persistent-state map and save buffer for a test: both start empty, and the buffer that was in place
// comes back afterwards (the map is emptied). Records are put into the save tables as a loaded save would
// hold them.
//
//   PersistentStateScope records;
//   records.Saved(0x1234, 7);   // an entry of the running game's table with value 7
#pragma once

#include "world/persistent/PersistentStateTable.h"

#include <cstdint>
#include <memory>

namespace Karnwick::Testing {

class PersistentStateScope {
public:
    PersistentStateScope();
    ~PersistentStateScope();
    PersistentStateScope(const PersistentStateScope&) = delete;
    PersistentStateScope& operator=(const PersistentStateScope&) = delete;

    // Appends an entry of the key to the running game's save table (the first game's 36-byte table, the
    // later games' plain table) with the value and the flag byte; returns its offset.
    std::size_t Saved(std::uint32_t key, std::uint32_t value, std::uint8_t flags = 0);

private:
    std::unique_ptr<Engine::World::PersistentState::SaveTable> saved_;
};

} // namespace Karnwick::Testing
