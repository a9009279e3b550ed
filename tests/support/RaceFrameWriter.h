// Race wire frames for the tests, the fuzz seeds and the benchmarks, written field by field with explicit
// big-endian stores (ByteWriter is little-endian), never through the engine's codec: a header (magic,
// version, type, payload length) whose every field can be set to a wrong value, the payload's fields, and
// knobs for bytes after the payload and for a frame cut short. RaceFrameBytes writes any message from
// the protocol's field tables, whatever values its fields hold, so that a bad value reaches the decoder.
#pragma once

#include "multiplayer/net/Message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

class RaceFrameWriter {
public:
    explicit RaceFrameWriter(std::uint16_t type) : type_(type) {}

    // Payload fields.
    RaceFrameWriter& U8(std::uint8_t value);
    RaceFrameWriter& U16(std::uint16_t value);
    RaceFrameWriter& U32(std::uint32_t value);
    RaceFrameWriter& U64(std::uint64_t value);
    RaceFrameWriter& Bool(bool value) { return U8(value ? 1 : 0); }
    // A length byte, then the text's bytes.
    RaceFrameWriter& String(std::string_view text);
    RaceFrameWriter& Bytes(std::span<const std::uint8_t> bytes);
    RaceFrameWriter& Bytes(std::string_view bytes);

    // Header knobs: by default the magic "ZRMP", version 7, the type given and the payload's length.
    RaceFrameWriter& Magic(std::uint32_t magic);
    RaceFrameWriter& Version(std::uint16_t version);
    RaceFrameWriter& Type(std::uint16_t type);
    // The length the header announces, whatever the payload holds.
    RaceFrameWriter& AnnouncedLength(std::uint32_t length);
    // Bytes after the payload's fields, counted in the default announced length.
    RaceFrameWriter& Trailing(std::size_t count, std::uint8_t value = 0);
    // The frame cut to its first `size` bytes.
    RaceFrameWriter& TruncateAt(std::size_t size);

    std::size_t PayloadSize() const { return payload_.size(); }
    std::vector<std::uint8_t> Frame() const;

private:
    std::uint32_t magic_ = 0x5A524D50;
    std::uint16_t version_ = 7;
    std::uint16_t type_;
    std::optional<std::uint32_t> announced_;
    std::optional<std::size_t> truncateAt_;
    std::vector<std::uint8_t> payload_;
};

// The writer holding a message's fields, by the protocol's tables (frame type = index + 1).
RaceFrameWriter RaceFrameFields(const Engine::Multiplayer::Message& message);
// The whole frame of a message.
std::vector<std::uint8_t> RaceFrameBytes(const Engine::Multiplayer::Message& message);

// A marathon in the Racing phase with both players present, routes 4,2,0,3,1 and 4,1,3,2,0, names and
// times filled: the largest snapshot the race state makes.
Engine::Multiplayer::SessionSnapshot MarathonSnapshot();
// One message of each of the seventeen types, in type order, each with values that decode.
std::vector<Engine::Multiplayer::Message> SampleRaceMessages();

} // namespace Karnwick::Testing
