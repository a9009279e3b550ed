// The metadata block of a bank file: the event records, the item records, the resident payload and the
// segment table, one after the other, as the header's counts size them.
#pragma once

#include "audio/assets/Bank.h"
#include "audio/vusk/Project.h"

#include <cstdint>
#include <span>

namespace Engine::Audio::Assets {

struct BankCounts {
    std::uint32_t events = 0;
    std::uint32_t items = 0;
    std::uint32_t segments = 0;
    std::uint32_t payloadBytes = 0;
};

inline constexpr std::uint32_t BankSegmentEntryBytes = 8;

// The metadata block's size in the format; 0 for an unknown format.
std::uint64_t BankMetadataSize(std::uint32_t format, const BankCounts& counts);

// Decodes the events and items of a metadata block of exactly BankMetadataSize bytes into the bank, with
// a copy of the payload as its resident payload and the project's item defaults. False when the block has
// another size or a record does not decode.
bool DecodeBankRecords(std::span<const std::uint8_t> metadata, const BankCounts& counts,
                       const Vusk::Project& project, Bank& bank);

} // namespace Engine::Audio::Assets
