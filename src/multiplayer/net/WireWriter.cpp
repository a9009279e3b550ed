/*
 * Encodes payload fields by appending to the caller's vector, which must outlive the writer. The
 * wider integers are split by shifts so the byte order does not depend on the machine. Strings,
 * invite codes and guest ids are checked before their first byte is appended, so a refused field
 * leaves the vector as it was.
 */
#include "multiplayer/net/WireWriter.h"

#include "multiplayer/net/ProtocolStrings.h"

#include <stdexcept>

namespace Engine::Multiplayer {

void WireWriter::U16(std::uint16_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Bytes(bytes);
}

void WireWriter::U32(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 24),
                                  static_cast<std::uint8_t>(value >> 16),
                                  static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Bytes(bytes);
}

void WireWriter::U64(std::uint64_t value) {
    // High half first, matching the order in which the reader's U64 joins them.
    U32(static_cast<std::uint32_t>(value >> 32));
    U32(static_cast<std::uint32_t>(value));
}

void WireWriter::String(std::string_view text, std::size_t maxLength) {
    if (!IsProtocolString(text, maxLength))
        throw std::invalid_argument("Invalid protocol string");
    // The length travels in one byte, so maxLength must not exceed 255.
    U8(static_cast<std::uint8_t>(text.size()));
    Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void WireWriter::OptionalString(std::string_view text, std::size_t maxLength) {
    if (text.empty())
        U8(0);
    else
        String(text, maxLength);
}

void WireWriter::InviteCode(std::string_view code) {
    const std::optional<std::string> normalized = NormalizeInviteCode(code);
    if (!normalized)
        throw std::invalid_argument("Invalid invite code");
    // The normalized code is written, not the caller's text, so the same code typed in another
    // case gives the same bytes.
    String(*normalized, InviteCodeLength);
}

void WireWriter::GuestId(std::uint64_t id) {
    if (id == 0)
        throw std::invalid_argument("Invalid guest identity");
    U64(id);
}

} // namespace Engine::Multiplayer
