/*
 * Fills one flat array so that an id lookup costs a single index. The operator and auxiliary ids
 * are generated in slot order from ranges, and InitIdTables inverts them, together with the
 * library's id table, into the map. IdOfSlot reads the slot-ordered tables instead of the map, so
 * it works before the map is built.
 */
#include "ai/machine/IdMap.h"

#include "ai/natives/LibraryIds.h"

namespace Engine::AI {
namespace {

constexpr std::array<std::uint16_t, OperatorSlotCount> MakeOperatorIds() {
    std::array<std::uint16_t, OperatorSlotCount> ids{};
    int slot = 0;
    // Each run continues at the next free slot: 2048 to 2057 take slots 0 to 9, 2100 to 2110 take
    // 10 to 20, and 2200 starts at 21.
    auto run = [&](std::uint16_t first, std::uint16_t last) {
        for (std::uint32_t id = first; id <= last; ++id)
            ids[static_cast<std::size_t>(slot++)] = static_cast<std::uint16_t>(id);
    };
    run(2048, 2057);
    run(2100, 2110);
    run(2200, 2230);
    run(2300, 2302);
    run(2304, 2306);
    run(2400, 2412);
    run(2500, 2500);
    run(2550, 2551);
    run(2600, 2600);
    // Out of numeric order on purpose of the slots: it takes the last one, 75. Placed after 2110
    // it would shift each later operator by one.
    run(2111, 2111);
    return ids;
}

constexpr std::array<std::uint16_t, AuxiliarySlotCount> MakeAuxiliaryIds() {
    std::array<std::uint16_t, AuxiliarySlotCount> ids{};
    // Ids 512 to 523 take slots 0 to 11, and 550 to 564 take 12 to 26.
    for (int i = 0; i < 12; ++i)
        ids[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(512 + i);
    for (int i = 0; i < 15; ++i)
        ids[static_cast<std::size_t>(12 + i)] = static_cast<std::uint16_t>(550 + i);
    return ids;
}

// Node codes 0..31 to node kinds.
constexpr std::uint8_t NodeKinds[32] = {0,  0,  1,  2, 3, 4, 5,  6,  7,  0,  0,  0,  0,  0,  0, 0,
                                        16, 17, 18, 0, 8, 9, 10, 11, 12, 13, 14, 15, 19, 20, 0, 21};

struct TypeCodeEntry {
    std::uint16_t code;
    std::uint16_t index;
};
// Codes 32, 35 and 36 share index 0, so an index does not lead back to one code.
constexpr TypeCodeEntry TypeCodes[] = {
    {32, 0},  {33, 1},  {34, 2},  {35, 0},  {36, 0},  {37, 3},   {38, 4},   {39, 5},
    {40, 6},  {41, 7},  {42, 8},  {43, 9},  {44, 10}, {45, 11},  {46, 12},  {47, 13},
    {48, 14}, {49, 15}, {50, 28}, {51, 16}, {52, 27}, {132, 25}, {133, 26},
};

} // namespace

std::array<std::uint16_t, IdMapSize> IdMap{};
const std::array<std::uint16_t, OperatorSlotCount> OperatorIds = MakeOperatorIds();
const std::array<std::uint16_t, AuxiliarySlotCount> AuxiliaryIds = MakeAuxiliaryIds();

void InitIdTables() {
    // Clearing first makes a rebuild start afresh. A 0 read later is ambiguous, since id 2048 also
    // maps to slot 0.
    IdMap.fill(0);
    for (std::uint16_t code = 0; code < 32; ++code)
        IdMap[code] = NodeKinds[code];
    for (const TypeCodeEntry& entry : TypeCodes)
        IdMap[entry.code] = entry.index;
    // These eight codes give 17 to 24, the indexes TypeCodes leaves free between 16 and 25.
    for (std::uint16_t code = 124; code <= 131; ++code)
        IdMap[code] = static_cast<std::uint16_t>(17 + (code - 124));
    for (std::uint16_t slot = 0; slot < AuxiliarySlotCount; ++slot)
        IdMap[AuxiliaryIds[slot]] = slot;
    for (std::uint16_t slot = 0; slot < OperatorSlotCount; ++slot)
        IdMap[OperatorIds[slot]] = slot;
    for (std::uint16_t slot = 0; slot < LibrarySlotCount; ++slot)
        IdMap[LibraryIdTable[slot].id] = slot;
}

std::int32_t IdOfSlot(int table, std::uint16_t slot) {
    switch (table) {
    case OperatorTableNumber:
        return slot < OperatorSlotCount ? OperatorIds[slot] : -1;
    case LibraryTableNumber:
        return slot < LibrarySlotCount ? LibraryIdTable[slot].id : -1;
    case AuxiliaryTableNumber:
        return slot < AuxiliarySlotCount ? AuxiliaryIds[slot] : -1;
    default:
        return -1;
    }
}

} // namespace Engine::AI
