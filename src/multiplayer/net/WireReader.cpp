/*
 * Turns payload bytes into typed fields in two steps: Take checks the count against what remains
 * and moves the position, then the field method combines or checks the bytes. All reads reach the
 * buffer through Take, so the bound check lives in one place. A value is checked after its bytes
 * were taken, so a reader that threw cannot retry the same field.
 */
#include "multiplayer/net/WireReader.h"

#include "multiplayer/net/ProtocolStrings.h"

#include <stdexcept>
#include <string_view>

namespace Engine::Multiplayer {

const std::uint8_t* WireReader::Take(std::size_t count) {
    // Comparing with Remaining avoids position_ + count, which could wrap for a huge count. As
    // position_ never passes size_, the subtraction in Remaining cannot wrap either.
    if (count > Remaining())
        throw std::invalid_argument("Truncated message");
    const std::uint8_t* at = bytes_ + position_;
    position_ += count;
    return at;
}

std::uint8_t WireReader::U8() {
    return *Take(1);
}

std::uint16_t WireReader::U16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t WireReader::U32() {
    const std::uint8_t* p = Take(4);
    // Each byte is widened before the shift, since a byte of 0x80 or more promoted to int and
    // shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

std::uint64_t WireReader::U64() {
    // The high half needs its own statement: the operands of | have no fixed order, so two reads
    // in one expression could swap the halves.
    const std::uint64_t high = U32();
    return high << 32 | U32();
}

bool WireReader::Bool() {
    const std::uint8_t value = U8();
    if (value > 1)
        throw std::invalid_argument("Invalid Boolean");
    return value == 1;
}

std::uint8_t WireReader::Slot() {
    const std::uint8_t value = U8();
    if (value > 1)
        throw std::invalid_argument("Invalid player slot");
    return value;
}

std::uint8_t WireReader::Enum(std::uint8_t max) {
    const std::uint8_t value = U8();
    if (value > max)
        throw std::invalid_argument("Invalid enum");
    return value;
}

void WireReader::ReadString(std::string& text, std::size_t maxLength, bool mayBeEmpty) {
    const std::size_t length = U8();
    // Checked ahead of Take so that a short string gives its own text; a missing length byte still
    // gives "Truncated message".
    if (length > Remaining())
        throw std::invalid_argument("Truncated string");
    const std::uint8_t* p = Take(length);
    const std::string_view read(reinterpret_cast<const char*>(p), length);
    if (!(mayBeEmpty && read.empty()) && !IsProtocolString(read, maxLength))
        throw std::invalid_argument("Invalid protocol string");
    text.assign(read);
}

void WireReader::String(std::string& text, std::size_t maxLength) {
    ReadString(text, maxLength, false);
}

void WireReader::OptionalString(std::string& text, std::size_t maxLength) {
    ReadString(text, maxLength, true);
}

void WireReader::InviteCode(std::string& code) {
    String(code, InviteCodeLength);
    std::optional<std::string> normalized = NormalizeInviteCode(code);
    if (!normalized)
        throw std::invalid_argument("Invalid invite code");
    code = std::move(*normalized);
}

std::uint64_t WireReader::GuestId() {
    const std::uint64_t id = U64();
    if (id == 0)
        throw std::invalid_argument("Invalid guest identity");
    return id;
}

std::span<const std::uint8_t> WireReader::Bytes(std::size_t count) {
    // The span points into the reader's buffer, so it is valid only as long as those bytes are.
    return {Take(count), count};
}

} // namespace Engine::Multiplayer
