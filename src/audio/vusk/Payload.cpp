/*
 * Bounds-checked readers over byte spans: input that does not fit gives nullopt or false, and
 * texts are returned as copies. DecodeStringTable combines the two payload readers: PayloadTable
 * yields the entry array, then PayloadText follows the text offset of each entry into the same
 * payload.
 */
#include "audio/vusk/Payload.h"

#include "core/LittleEndian.h"

#include <cstring>

namespace Engine::Audio::Vusk {

std::optional<std::string> FixedName(ByteSpan field) {
    const void* end = std::memchr(field.data(), 0, field.size());
    if (!end)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(field.data()),
                       static_cast<const std::uint8_t*>(end) - field.data());
}

std::optional<ByteSpan> PayloadTable(ByteSpan payload, std::uint32_t offset, std::uint32_t count,
                                     std::size_t entrySize) {
    if (static_cast<std::int32_t>(count) < 0)
        return std::nullopt;
    if (count == 0)
        return ByteSpan{};
    // An offset equal to the payload size passes here; the check keeps the subtraction below from
    // wrapping.
    if (static_cast<std::int32_t>(offset) < 0 || offset > payload.size())
        return std::nullopt;
    // The product needs 64 bits: 0x20000000 entries of 8 bytes make 0x100000000, which 32 bits
    // would cut to 0 and so accept.
    const std::uint64_t bytes = std::uint64_t{count} * entrySize;
    if (bytes > payload.size() - offset)
        return std::nullopt;
    return payload.subspan(offset, static_cast<std::size_t>(bytes));
}

std::optional<std::string> PayloadText(ByteSpan payload, std::uint32_t offset) {
    if (offset >= payload.size())
        return std::nullopt;
    const auto* start = payload.data() + offset;
    const void* end = std::memchr(start, 0, payload.size() - offset);
    if (!end)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(start), static_cast<const std::uint8_t*>(end) - start);
}

bool DecodeStringTable(ByteSpan payload, std::uint32_t offset, std::uint32_t count,
                       std::vector<StringEntry>& entries) {
    const std::optional<ByteSpan> table = PayloadTable(payload, offset, count, 8);
    if (!table)
        return false;
    // Collected apart, so a bad text halfway through leaves entries untouched.
    std::vector<StringEntry> read;
    for (std::size_t at = 0; at < table->size(); at += 8) {
        std::optional<std::string> text = PayloadText(payload, LoadU32(table->data() + at));
        if (!text)
            return false;
        read.push_back({std::move(*text), LoadU32(table->data() + at + 4)});
    }
    entries.insert(entries.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

} // namespace Engine::Audio::Vusk
