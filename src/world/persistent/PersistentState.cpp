/*
 * Keeps the map from keys to records and moves each record between its fields and a 12- or 36-byte
 * entry in the save table. Acquire looks in the map, then in the table, and only then makes a
 * record and appends an entry for it. Field changes stay in memory until Store writes them out,
 * and RevertAll loads them back. The byte layout depends on the current game, so a record has to
 * be loaded and stored under the same one.
 */
#include "world/persistent/PersistentState.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "world/persistent/PersistentStateTable.h"

#include <cstring>
#include <optional>

namespace Engine::World::PersistentState {
namespace {

RecordMap& RecordStore() {
    static RecordMap map;
    return map;
}

// Builds the value from little-endian bytes, so host byte order and alignment do not matter: 78 56
// 34 12 gives 0x12345678.
std::uint32_t EntryU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void PutEntryU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool FlagBit(std::uint8_t byte, int bit) {
    return ((byte >> bit) & 1) != 0;
}

std::uint8_t FlagOf(bool on, int bit) {
    return static_cast<std::uint8_t>(on ? 1u << bit : 0u);
}

// The entry bytes of a record whose entry lies in the used part of its table; empty otherwise.
std::span<std::uint8_t> UsedEntryOf(const Record& record, int game) {
    if (!record.hasEntry)
        return {};
    SaveTable& table = Table();
    const std::uint64_t extendedStart = ExtendedTableOffset(game);
    // The end follows the used count, so an offset beyond it is refused. With two extended entries
    // in a later game the range is 48000 to 48072: 48036 is accepted, 48040 is not on an entry
    // boundary.
    const std::uint64_t extendedEnd = extendedStart + UsedExtendedEntries(table, game) * ExtendedEntryBytes;
    const std::uint64_t plainEnd = UsedPlainEntries(table, game) * PlainEntryBytes;
    const std::uint64_t at = record.entryOffset;
    if (at >= extendedStart && at < extendedEnd && (at - extendedStart) % ExtendedEntryBytes == 0)
        return {table.records.data() + at, ExtendedEntryBytes};
    if (game != 0 && at < plainEnd && at % PlainEntryBytes == 0)
        return {table.records.data() + at, PlainEntryBytes};
    return {};
}

// The offset of the first entry of the key: the extended table first, then the plain one.
std::optional<std::uint64_t> FindRecordEntry(std::uint32_t key, int game) {
    const SaveTable& table = Table();
    const std::size_t extendedStart = ExtendedTableOffset(game);
    const std::uint64_t extended = UsedExtendedEntries(table, game);
    // Entries are not sorted by key, so this is a linear scan; with duplicate keys the lowest
    // index wins.
    for (std::uint64_t i = 0; i < extended; ++i) {
        const std::size_t at = extendedStart + static_cast<std::size_t>(i) * ExtendedEntryBytes;
        if (EntryU32(table.records.data() + at) == key)
            return at;
    }
    const std::uint64_t plain = UsedPlainEntries(table, game);
    for (std::uint64_t i = 0; i < plain; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * PlainEntryBytes;
        if (EntryU32(table.records.data() + at) == key)
            return at;
    }
    return std::nullopt;
}

// Appends an entry for a record that has none, when its table has room.
void AppendRecordEntry(std::uint32_t key, Record& record, int game) {
    SaveTable& table = Table();
    // The first game has only the 36-byte table, whatever the record says.
    const bool extended = game == 0 || record.extended;
    std::uint64_t& count = extended ? table.count36 : table.count12;
    const std::uint64_t used = extended ? UsedExtendedEntries(table, game) : UsedPlainEntries(table, game);
    const std::uint64_t limit = extended ? ExtendedTableLimit(game) : PlainLimit;
    // The record keeps hasEntry false, so a later Store only marks it and RevertAll has nothing to
    // reload it from.
    if (used >= limit) {
        Log::WarnFormatted("persistent state: the %s table is full; record 0x%08X is kept in memory only and "
                           "is not saved",
                           extended ? "extended" : "plain", key);
        return;
    }
    const std::size_t size = extended ? ExtendedEntryBytes : PlainEntryBytes;
    // With two plain entries in use the new one goes to offset 24; with four extended ones in a
    // later game it goes to 48000 + 4 * 36 = 48144.
    const std::size_t at = (extended ? ExtendedTableOffset(game) : 0) + static_cast<std::size_t>(used) * size;
    count = used + 1;
    record.entryOffset = at;
    record.hasEntry = true;
    std::uint8_t* entry = table.records.data() + at;
    // Clears whatever the slot held before, since only the key and the flag byte are written here;
    // the other fields wait for Store.
    std::memset(entry, 0, size);
    PutEntryU32(entry, key);
    entry[game == 0 ? 32 : 4] = record.PackedFlags();
}

} // namespace

// Joins the flags that have their own fields with the leftover bits in rawFlags. In a later game
// stored, flag3 and extended give 0x02 | 0x08 | 0x80 = 0x8A. In the first game bits 2, 6 and 7
// come from rawFlags alone, so flag2, flag6 and extended are left out.
std::uint8_t Record::PackedFlags() const {
    const std::uint8_t common = static_cast<std::uint8_t>(rawFlags | FlagOf(stored, 1) | FlagOf(flag3, 3) |
                                                          FlagOf(flag4, 4) | FlagOf(flag5, 5));
    if (Core::CurrentGame() == 0)
        return common;
    return static_cast<std::uint8_t>(common | FlagOf(flag2, 2) | FlagOf(flag6, 6) | FlagOf(extended, 7));
}

// An entry that is too short, including the empty span, leaves the record unchanged. entryOffset
// and hasEntry are never touched here.
void Record::Load(std::span<const std::uint8_t> entry) {
    if (Core::CurrentGame() == 0) {
        if (entry.size() < ExtendedEntryBytes)
            return;
        const std::uint8_t flags = entry[32];
        // Keeps bits 0, 2, 6 and 7, which have no field in this game: a flag byte of 0x47 leaves
        // 0x45 here and sets stored from bit 1.
        rawFlags = flags & 0xC5;
        stored = FlagBit(flags, 1);
        flag3 = FlagBit(flags, 3);
        flag4 = FlagBit(flags, 4);
        flag5 = FlagBit(flags, 5);
        extended = true;
        std::memcpy(block, entry.data() + 4, sizeof block);
        std::memcpy(blockTail, entry.data() + 20, sizeof blockTail);
        value = EntryU32(entry.data() + 28);
        std::memcpy(extra, entry.data() + 33, sizeof extra);
        return;
    }
    if (entry.size() < PlainEntryBytes)
        return;
    const std::uint8_t flags = entry[4];
    const std::uint8_t second = entry[5];
    rawFlags = flags & 1;
    stored = FlagBit(flags, 1);
    flag2 = FlagBit(flags, 2);
    flag3 = FlagBit(flags, 3);
    flag4 = FlagBit(flags, 4);
    flag5 = FlagBit(flags, 5);
    flag6 = FlagBit(flags, 6);
    aux0 = FlagBit(second, 0);
    aux1 = FlagBit(second, 1);
    rawAux = second & 0xFC;
    // Bytes 34 12 make 0x1234, which splits into lowValue 0x34, middleValue 2 and highValue 1.
    const std::uint16_t packed = static_cast<std::uint16_t>(entry[6] | entry[7] << 8);
    lowValue = static_cast<std::uint8_t>(packed & 0xFF);
    middleValue = static_cast<std::uint8_t>((packed >> 8) & 0xF);
    highValue = static_cast<std::uint8_t>(packed >> 12);
    value = EntryU32(entry.data() + 8);
    extended = FlagBit(flags, 7);
    // A plain entry has no block, whatever its flag byte says.
    if (extended && entry.size() >= ExtendedEntryBytes) {
        std::memcpy(block, entry.data() + 12, sizeof block);
        std::memcpy(blockTail, entry.data() + 28, sizeof blockTail);
    } else {
        // On a reload this removes block data that was changed in memory, as a plain entry has
        // nothing to replace it with.
        std::memset(block, 0, sizeof block);
        std::memset(blockTail, 0, sizeof blockTail);
    }
}

const RecordMap& Records() {
    return RecordStore();
}

// A false result does not mean an empty slot: a record just made also returns false, so callers
// that need to know must test the slot.
bool Acquire(std::uint32_t key, std::shared_ptr<Record>& slot, int mode) {
    slot.reset();
    RecordMap& map = RecordStore();
    if (const auto found = map.find(key); found != map.end()) {
        slot = found->second;
        return true;
    }
    const int game = Core::CurrentGame();
    const std::optional<std::uint64_t> offset = FindRecordEntry(key, game);
    if (!offset && mode == 0)
        return false;

    auto record = std::make_shared<Record>();
    if (offset) {
        // UsedEntryOf reads these two fields, so they are set before Load asks it for the bytes.
        record->entryOffset = *offset;
        record->hasEntry = true;
        record->Load(UsedEntryOf(*record, game));
    } else if (game == 0 || mode == 2) {
        // Has to be set before AppendRecordEntry, which picks the table by it and writes it as
        // flag bit 7 in the later games.
        record->extended = true;
    }
    map.emplace(key, record);
    if (!offset)
        AppendRecordEntry(key, *record, game);
    slot = std::move(record);
    return offset.has_value();
}

// stored is set first because PackedFlags writes it as bit 1. The key bytes are left alone, as
// AppendRecordEntry or the loaded save already put them there.
void Store(Record& record) {
    record.stored = true;
    const int game = Core::CurrentGame();
    const std::span<std::uint8_t> entry = UsedEntryOf(record, game);
    if (entry.empty())
        return;
    if (game == 0) {
        std::memcpy(entry.data() + 4, record.block, sizeof record.block);
        std::memcpy(entry.data() + 20, record.blockTail, sizeof record.blockTail);
        PutEntryU32(entry.data() + 28, record.value);
        entry[32] = record.PackedFlags();
        std::memcpy(entry.data() + 33, record.extra, sizeof record.extra);
        return;
    }
    entry[4] = record.PackedFlags();
    entry[5] = static_cast<std::uint8_t>(record.rawAux | FlagOf(record.aux1, 1) | FlagOf(record.aux0, 0));
    // The reverse of the split in Load: 1, 2 and 0x34 give 0x1234. The mask and the 16-bit cast
    // drop bits above the low four of middleValue and highValue, so they cannot spill into other
    // fields.
    const std::uint16_t packed = static_cast<std::uint16_t>(
        record.highValue << 12 | (record.middleValue & 0xF) << 8 | record.lowValue);
    entry[6] = static_cast<std::uint8_t>(packed & 0xFF);
    entry[7] = static_cast<std::uint8_t>(packed >> 8);
    PutEntryU32(entry.data() + 8, record.value);
    // Only an entry of the extended table has room for the block.
    if (record.extended && entry.size() == ExtendedEntryBytes) {
        std::memcpy(entry.data() + 12, record.block, sizeof record.block);
        std::memcpy(entry.data() + 28, record.blockTail, sizeof record.blockTail);
    }
}

// Changes the records in place instead of replacing them, so slots that share them see the
// reverted values.
void RevertAll() {
    const int game = Core::CurrentGame();
    for (auto& [key, pointer] : RecordStore()) {
        Record& record = *pointer;
        if (record.stored) {
            if (const std::span<std::uint8_t> entry = UsedEntryOf(record, game); !entry.empty()) {
                record.Load(entry);
                continue;
            }
        }
        record.flag2 = record.flag3 = record.flag4 = record.flag5 = record.flag6 = false;
        // Of the leftover bits of the first game this drops 6 and 7 and keeps 0 and 2.
        if (game == 0)
            record.rawFlags &= 0x07;
        // A stored record without a usable entry has no saved copy to load, so it loses its flags
        // but keeps its values.
        if (record.stored)
            continue;
        record.aux0 = record.aux1 = false;
        record.lowValue = record.middleValue = record.highValue = 0;
        record.value = 0;
        record.rawFlags = 0;
        record.rawAux = 0;
        std::memset(record.extra, 0, sizeof record.extra);
        if (record.extended) {
            std::memset(record.block, 0, sizeof record.block);
            std::memset(record.blockTail, 0, sizeof record.blockTail);
        }
    }
}

// A slot still bound elsewhere keeps its old record alive, while the next Acquire of that key
// builds a separate one.
void Clear() {
    RecordStore().clear();
}

} // namespace Engine::World::PersistentState
