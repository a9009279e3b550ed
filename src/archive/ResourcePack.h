// Resource packs: a record format shared by world packs, campaign overlays and language data. Each
// record is a 12-byte header {u32 payload size, u32 marker 0xEEFFC099, u32 key} and its payload.
#pragma once

#include "archive/BigFile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vur::Archive {

inline constexpr std::uint32_t PackRecordMarker = 0xEEFFC099u;
inline constexpr std::size_t PackRecordHeaderSize = 12;
// The key of an overlay pack's end record.
inline constexpr std::uint32_t PackEndKey = 0x0FF7C0DEu;

struct PackRecord {
    std::uint32_t key = 0;
    std::uint64_t payloadOffset = 0; // in the pack's bytes
    std::uint64_t payloadSize = 0;
};

struct ResourcePack {
    std::vector<std::uint8_t> bytes;
    std::vector<PackRecord> records;
    bool valid = false;

    std::span<const std::uint8_t> Payload(const PackRecord& record) const {
        return std::span<const std::uint8_t>(bytes).subspan(record.payloadOffset, record.payloadSize);
    }
};

// A pack rebuilt with the overlays' replacements and the language additions.
using PackRecords = ResourcePack;

// Parses records from the start while at least 12 bytes remain and the marker matches; stops quietly at
// a different marker or a short tail. A payload running past the end makes the whole pack not valid.
ResourcePack ParseResourcePack(std::vector<std::uint8_t> bytes);

// The entry of a key, read straight from the file, parsed as above; not valid when it cannot be read.
ResourcePack ReadResourcePack(BigFile& archive, std::uint32_t key);

// Appends one record (header and payload) to a pack under construction.
void AppendPackRecord(ResourcePack& pack, std::uint32_t key, std::span<const std::uint8_t> payload);

} // namespace vur::Archive
