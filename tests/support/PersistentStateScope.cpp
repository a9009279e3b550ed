/*
 * Replaces the process-wide save table with an empty one for the life of a scope and appends
 * crafted records to it. Entries of both layouts start at offset 0 of the same records buffer, so
 * a test should set its game first and keep to it.
 */
#include "support/PersistentStateScope.h"

#include "core/AppState.h"
#include "world/persistent/PersistentState.h"

namespace Karnwick::Testing {

namespace PS = Engine::World::PersistentState;

namespace {

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

PersistentStateScope::PersistentStateScope() : saved_(std::make_unique<PS::SaveTable>(PS::Table())) {
    PS::Table() = PS::SaveTable{};
    PS::Clear();
}

PersistentStateScope::~PersistentStateScope() {
    PS::Clear();
    PS::Table() = *saved_;
}

std::size_t PersistentStateScope::Saved(std::uint32_t key, std::uint32_t value, std::uint8_t flags) {
    PS::SaveTable& table = PS::Table();
    const bool first = Engine::Core::CurrentGame() == 0;
    // The count is raised after it is read, so the offset is that of the new entry: with two
    // entries present it is 2 times the entry size.
    const std::size_t at = first ? static_cast<std::size_t>(table.count36++) * PS::ExtendedEntryBytes
                                 : static_cast<std::size_t>(table.count12++) * PS::PlainEntryBytes;
    std::uint8_t* entry = table.records.data() + at;
    PutU32(entry, key);
    PutU32(entry + (first ? 28 : 8), value);
    entry[first ? 32 : 4] = flags;
    return at;
}

} // namespace Karnwick::Testing
