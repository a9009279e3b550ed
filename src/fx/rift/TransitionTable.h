// The Rift transition table of the third game's Duskvane campaign: the shaft's centre, trigger radius,
// height range, fall limit and pull time, and the keys of its approach, exit-trigger and state objects.
//
// Resource (keyed-table entry 0xCECCF001 of the main archive), little-endian:
//   "RFT3", centre x, centre y, radius (> 0), lower, upper (> lower), fall limit, pull time (> 0) (f32),
//   counts A, B, C (u32), then A + B + C u32 keys (approach first); exactly 44 + 4 (A + B + C) bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::FX::Rift {

inline constexpr std::uint32_t TableKey = 0xCECCF001u;
inline constexpr std::uint32_t TableMagic = 0x33544652u; // "RFT3"
inline constexpr std::size_t TableHeaderBytes = 44;

struct TransitionTable {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
    float lowerHeight = 0.0f;
    float upperHeight = 0.0f;
    float fallLimit = 0.0f;
    float pullTime = 0.0f;
    std::vector<std::uint32_t> approachKeys;
    std::vector<std::uint32_t> exitKeys;
    std::vector<std::uint32_t> stateKeys;
    bool valid = false;
};

// The table the bytes hold; `valid` false (and no keys) when a size, count or value rule fails.
TransitionTable ParseTable(const std::uint8_t* bytes, std::size_t length);
// Frees the three key lists.
void DestroyTable(TransitionTable& table);

// The current table: null unless the third game plays its Duskvane campaign and the main archive's keyed
// table holds a valid entry. The entry is parsed again only when it changes; an invalid one logs "rift:
// the Rift transition table is invalid" once per change. A new valid table starts the rift-vortex
// shader compile.
const TransitionTable* LoadTable();
// Counts the changes of the loaded table (a new table, or the table gone); the driver restarts on one.
std::uint32_t TableGeneration();
// Forgets the stored table and the entry last seen (teardown, tests).
void ForgetTable();

} // namespace Engine::FX::Rift
