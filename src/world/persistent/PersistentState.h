// Persistent-state records: small records that scripts keep across worlds and in saved games (a chest
// opened, a counter, a position). A record is found by its 32-bit key and shared by the persistent-state
// map and the script instances bound to it. Its stored form is an entry in the save buffer
// (world/persistent/PersistentStateTable.h), which it reaches only when a script stores it; a restart takes
// every record back to what was stored. Main thread only.
//
//   std::shared_ptr<Record> slot;
//   Acquire(0x1234, slot, 1);   // made with an entry when the table has room
//   slot->value = 7;
//   Store(*slot);               // written into its entry
//   RevertAll();                // back to the stored values
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace Engine::World::PersistentState {

struct Record {
    std::uint64_t entryOffset = 0; // byte offset of the record's entry in the save buffer
    bool hasEntry = false;
    bool stored = false; // flag bit 1
    // Flag bits 2 to 6 (bits 2 and 6 only in the later games).
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    bool flag5 = false;
    bool flag6 = false;
    // Bits 0 and 1 of the second byte (later games).
    bool aux0 = false;
    bool aux1 = false;
    // Bits 0-7, 8-11 and 12-15 of the 16-bit value (later games).
    std::uint8_t lowValue = 0;
    std::uint8_t middleValue = 0;
    std::uint8_t highValue = 0;
    std::uint32_t value = 0;
    std::uint8_t block[16] = {};
    std::uint8_t blockTail[8] = {};
    bool extended = false;
    // First game: the flag byte's bits 0, 2, 6 and 7; later games: flag bit 0.
    std::uint8_t rawFlags = 0;
    std::uint8_t rawAux = 0;    // later games: the second byte's bits 2 to 7
    std::uint8_t extra[3] = {}; // first game

    // The flag byte as the record's entry holds it.
    std::uint8_t PackedFlags() const;
    // Takes the record's fields from its entry (36 bytes, or 12 for a later game's plain entry).
    void Load(std::span<const std::uint8_t> entry);
};

using RecordMap = std::map<std::uint32_t, std::shared_ptr<Record>>;

// The persistent-state map, in key order.
const RecordMap& Records();

// Binds the record of the key to the slot (its old reference released first). Mode 0 binds only a
// record that exists in the map or in the save buffer; mode 1 makes a missing record; mode 2 makes it
// extended. True when the record was in the map or found in the save buffer, false when it was made or
// not found.
bool Acquire(std::uint32_t key, std::shared_ptr<Record>& slot, int mode);
// Marks the record stored and writes it into its entry when it has one.
void Store(Record& record);
// Takes every record back to its stored state (a restart, the end of the main loop).
void RevertAll();
// Empties the map; the save buffer and its counts stay.
void Clear();

} // namespace Engine::World::PersistentState
