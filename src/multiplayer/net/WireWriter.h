// Appends the fields of a race frame's payload to a byte vector, big-endian, with the same encodings the
// reader takes. A string the reader would refuse is refused here too: std::invalid_argument with the
// protocol's fixed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Engine::Multiplayer {

class WireWriter {
public:
    explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void Bool(bool value) { U8(value ? 1 : 0); }
    // A protocol string of 1 to maxLength bytes, else "Invalid protocol string".
    void String(std::string_view text, std::size_t maxLength);
    // The same, where an empty string is also allowed.
    void OptionalString(std::string_view text, std::size_t maxLength);
    // The code in upper case; "Invalid invite code" when it is not five letters and digits.
    void InviteCode(std::string_view code);
    // "Invalid guest identity" for 0.
    void GuestId(std::uint64_t id);
    void Bytes(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

private:
    std::vector<std::uint8_t>& out_;
};

} // namespace Engine::Multiplayer
