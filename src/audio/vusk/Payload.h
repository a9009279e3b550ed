// Reading the texts and tables of the audio data: fixed-width names, and inside a bank's resident
// payload counted tables, zero-ended texts and the third format's string tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio::Vusk {

using ByteSpan = std::span<const std::uint8_t>;

// A finite f32: the exponent bits are not all ones.
inline bool IsFiniteBits(std::uint32_t bits) {
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// The text of a name[n] field: the bytes up to the first zero byte, which must lie inside the field.
std::optional<std::string> FixedName(ByteSpan field);

// The bytes of count entries of entrySize at offset. An empty span for a count of 0 (whatever the
// offset); nullopt for a negative offset or count (as i32) or a table that leaves the payload.
std::optional<ByteSpan> PayloadTable(ByteSpan payload, std::uint32_t offset, std::uint32_t count,
                                     std::size_t entrySize);
// The bytes from offset up to a zero byte, which must come before the payload's end.
std::optional<std::string> PayloadText(ByteSpan payload, std::uint32_t offset);

struct StringEntry {
    std::string text;
    std::uint32_t value = 0;

    friend bool operator==(const StringEntry&, const StringEntry&) = default;
};

// Appends count entries {text offset, value} read at offset; false (nothing appended) when the table or
// a text does not fit.
bool DecodeStringTable(ByteSpan payload, std::uint32_t offset, std::uint32_t count,
                       std::vector<StringEntry>& entries);

} // namespace Engine::Audio::Vusk
