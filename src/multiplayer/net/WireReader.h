// Reads the fields of a race frame's payload: big-endian integers, booleans, player slots, enums,
// length-prefixed strings, invite codes and guest ids. A read never passes the end of the bytes: a field
// that is cut short or out of range throws std::invalid_argument with the protocol's fixed text, which
// the frame decoder turns into its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Engine::Multiplayer {

class WireReader {
public:
    WireReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    bool Bool();                         // 0 or 1, else "Invalid Boolean"
    std::uint8_t Slot();                 // 0 or 1, else "Invalid player slot"
    std::uint8_t Enum(std::uint8_t max); // 0 to max, else "Invalid enum"
    // A length byte, then that many bytes forming a protocol string of at most maxLength bytes, stored in
    // `text` (whose storage is reused).
    void String(std::string& text, std::size_t maxLength);
    // The same, where an empty string is also allowed.
    void OptionalString(std::string& text, std::size_t maxLength);
    // A string of at most five bytes that is an invite code, stored in upper case.
    void InviteCode(std::string& code);
    std::uint64_t GuestId(); // never 0, else "Invalid guest identity"
    // The next `count` bytes.
    std::span<const std::uint8_t> Bytes(std::size_t count);

    std::size_t Remaining() const { return size_ - position_; }

private:
    const std::uint8_t* Take(std::size_t count);
    void ReadString(std::string& text, std::size_t maxLength, bool mayBeEmpty);

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace Engine::Multiplayer
