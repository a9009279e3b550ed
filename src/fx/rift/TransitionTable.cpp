/*
 * Turns the archive's transition table entry into a TransitionTable and keeps the result in one
 * static LoadedTable. LoadTable is meant to be called repeatedly: it compares the entry's bytes
 * with the copy it kept and parses only on a difference. The generation counter tells callers that
 * the table behind the returned pointer was replaced or dropped.
 */
#include "fx/rift/TransitionTable.h"

#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "render/dx9/RiftVortex.h"

#include <cstring>
#include <optional>

namespace Engine::FX::Rift {
namespace {

constexpr int TableGame = 2;
constexpr std::uint32_t TableCampaign = 2;

// Copies the bytes because the address need not be aligned for a 32-bit load. The value is taken
// in the machine's own byte order.
std::uint32_t ReadU32(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

float ReadF32(const std::uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

struct LoadedTable {
    // The entry's bytes as last seen (nullopt: no entry then).
    std::optional<std::vector<std::uint8_t>> seenEntry;
    // Separates "never looked" from "looked and found no entry", which seenEntry alone cannot
    // express.
    bool seen = false;
    TransitionTable table;
    std::uint32_t generation = 0;
};

LoadedTable& Loaded() {
    static LoadedTable loaded;
    return loaded;
}

// Advances the caller's pointer, so consecutive calls read consecutive lists. It checks no bounds;
// the caller must have matched the counts to the length.
void ReadKeys(const std::uint8_t*& at, std::uint64_t count, std::vector<std::uint32_t>& keys) {
    keys.resize(static_cast<std::size_t>(count));
    for (std::uint32_t& key : keys) {
        key = ReadU32(at);
        at += 4;
    }
}

} // namespace

TransitionTable ParseTable(const std::uint8_t* bytes, std::size_t length) {
    TransitionTable table;
    if (!bytes || length < TableHeaderBytes || ReadU32(bytes) != TableMagic)
        return table;
    // 64-bit sums of three 32-bit counts cannot wrap.
    const std::uint64_t a = ReadU32(bytes + 32);
    const std::uint64_t b = ReadU32(bytes + 36);
    const std::uint64_t c = ReadU32(bytes + 40);
    // An exact match is required before any list is sized, so the counts cannot ask for more keys
    // than the bytes hold. Counts of 2, 1 and 3 need 44 + 24 = 68 bytes.
    if (static_cast<std::uint64_t>(length) != TableHeaderBytes + 4 * (a + b + c))
        return table;
    table.centreX = ReadF32(bytes + 4);
    table.centreY = ReadF32(bytes + 8);
    table.radius = ReadF32(bytes + 12);
    table.lowerHeight = ReadF32(bytes + 16);
    table.upperHeight = ReadF32(bytes + 20);
    table.fallLimit = ReadF32(bytes + 24);
    table.pullTime = ReadF32(bytes + 28);
    // The negated comparisons also reject NaN. A fresh table is returned so that no half-read
    // values get out.
    if (!(table.radius > 0.0f) || !(table.upperHeight > table.lowerHeight) || !(table.pullTime > 0.0f))
        return TransitionTable{};
    const std::uint8_t* at = bytes + TableHeaderBytes;
    ReadKeys(at, a, table.approachKeys);
    ReadKeys(at, b, table.exitKeys);
    ReadKeys(at, c, table.stateKeys);
    table.valid = true;
    return table;
}

void DestroyTable(TransitionTable& table) {
    // Swapping with an empty vector releases the storage, which clear() would keep. The numeric
    // fields stay as they were, so valid has to be checked first.
    std::vector<std::uint32_t>().swap(table.approachKeys);
    std::vector<std::uint32_t>().swap(table.exitKeys);
    std::vector<std::uint32_t>().swap(table.stateKeys);
    table.valid = false;
}

const TransitionTable* LoadTable() {
    // Leaving the campaign keeps the stored table and its generation, so returning to the same
    // entry needs no new parse.
    if (Core::CurrentGame() != TableGame || vur::Archive::CurrentCampaign() != TableCampaign)
        return nullptr;
    LoadedTable& loaded = Loaded();
    const std::vector<std::uint8_t>* entry = vur::Archive::FindKeyedTableEntry(TableKey);
    const bool unchanged = loaded.seen && (entry ? loaded.seenEntry && *loaded.seenEntry == *entry
                                                 : !loaded.seenEntry.has_value());
    if (!unchanged) {
        loaded.seen = true;
        loaded.seenEntry = entry ? std::optional(*entry) : std::nullopt;
        const bool hadTable = loaded.table.valid;
        DestroyTable(loaded.table);
        if (entry) {
            loaded.table = ParseTable(entry->data(), entry->size());
            if (!loaded.table.valid)
                Log::Error("rift: the Rift transition table is invalid");
        }
        // An invalid entry that follows no table changes nothing for callers and is not counted.
        if (hadTable || loaded.table.valid)
            ++loaded.generation;
        if (loaded.table.valid)
            Render::DX9::RiftVortex::StartCompile();
    }
    // Points into static storage whose contents a later LoadTable or ForgetTable may replace, so
    // fetch it again each step.
    return loaded.table.valid ? &loaded.table : nullptr;
}

std::uint32_t TableGeneration() {
    return Loaded().generation;
}

void ForgetTable() {
    LoadedTable& loaded = Loaded();
    DestroyTable(loaded.table);
    loaded.seenEntry.reset();
    // Makes the next LoadTable parse again even if the entry's bytes are the same.
    loaded.seen = false;
    ++loaded.generation;
}

} // namespace Engine::FX::Rift
