/*
 * Splits a pack into records and builds packs in the same layout: size, marker and key as
 * little-endian words, then the payload. Records refer to payloads by offset into the pack's
 * bytes, so they survive growth of that buffer.
 */
#include "archive/ResourcePack.h"

#include "core/LittleEndian.h"

#include <cstring>

namespace vur::Archive {
namespace {

using Engine::LoadU32;

void StoreU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// A missing marker or a tail shorter than a header ends the parse normally, so empty input gives a
// valid pack without records.
ResourcePack ParseResourcePack(std::vector<std::uint8_t> bytes) {
    ResourcePack pack;
    pack.bytes = std::move(bytes);
    const std::size_t length = pack.bytes.size();
    std::size_t offset = 0;
    while (length - offset >= PackRecordHeaderSize) {
        const std::uint8_t* header = pack.bytes.data() + offset;
        if (LoadU32(header + 4) != PackRecordMarker)
            break;
        const std::uint64_t size = LoadU32(header);
        const std::size_t payload = offset + PackRecordHeaderSize;
        // A payload running past the end rejects the whole pack, including the records already
        // found.
        if (size > length - payload) {
            pack.records.clear();
            return pack;
        }
        pack.records.push_back({LoadU32(header + 8), payload, size});
        offset = payload + static_cast<std::size_t>(size);
    }
    pack.valid = true;
    return pack;
}

ResourcePack ReadResourcePack(BigFile& archive, std::uint32_t key) {
    std::vector<std::uint8_t> bytes;
    if (!archive.ReadRawEntry(key, bytes))
        return {};
    return ParseResourcePack(std::move(bytes));
}

// The payload must not point into pack.bytes, which may reallocate while the header is written.
void AppendPackRecord(ResourcePack& pack, std::uint32_t key, std::span<const std::uint8_t> payload) {
    StoreU32(pack.bytes, static_cast<std::uint32_t>(payload.size()));
    StoreU32(pack.bytes, PackRecordMarker);
    StoreU32(pack.bytes, key);
    const std::uint64_t offset = pack.bytes.size();
    pack.bytes.insert(pack.bytes.end(), payload.begin(), payload.end());
    pack.records.push_back({key, offset, payload.size()});
}

} // namespace vur::Archive
