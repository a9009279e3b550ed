// A race wire frame as a stream or a datagram delivers it: decoded, with its header parsed as the stream
// layer does; a RelayData's frame unwrapped toward the guest and toward the host; every frame that
// decodes is encoded again and must give the input's bytes (an invite code in upper case), and decode to
// the same message. Every failure must carry one of the protocol's texts.
#include "Check.h"
#include "Reader.h"
#include "multiplayer/net/FrameCodec.h"

#include <array>
#include <string_view>
#include <vector>

namespace mp = Engine::Multiplayer;
using Karnwick::Fuzz::Check;

namespace {

constexpr std::array<std::string_view, 23> RaceFrameErrors = {
    "Truncated header",
    "Incompatible multiplayer protocol",
    "Invalid frame type or size",
    "Incorrect frame length",
    "Truncated message",
    "Truncated string",
    "Invalid Boolean",
    "Invalid player slot",
    "Invalid enum",
    "Invalid protocol string",
    "Invalid invite code",
    "Invalid guest identity",
    "Invalid relayed frame size",
    "Invalid race rules",
    "Invalid course route",
    "Active race has no course",
    "Invalid selected course",
    "Invalid snapshot progress",
    "Invalid trap event",
    "Invalid trap acknowledgement",
    "Invalid LAN advertisement",
    "Trailing message bytes",
    "Invalid relayed message direction",
};

bool IsFrameError(std::string_view error) {
    return Karnwick::Fuzz::IsOneOf(error, RaceFrameErrors);
}

// The bytes a decoded frame encodes to: the input's, with an invite code in upper case.
std::vector<std::uint8_t> ExpectedEncoding(const std::uint8_t* bytes, std::size_t size,
                                           const mp::Message& message) {
    std::vector<std::uint8_t> expected(bytes, bytes + size);
    if (std::holds_alternative<mp::RoomJoin>(message) || std::holds_alternative<mp::RoomCreated>(message))
        for (std::size_t i = mp::FrameHeaderSize + 1; i < expected.size(); ++i)
            if (expected[i] >= 'a' && expected[i] <= 'z')
                expected[i] = static_cast<std::uint8_t>(expected[i] - 'a' + 'A');
    return expected;
}

} // namespace

KARNWICK_FUZZ_READER(race_frame) {
    std::string error;
    if (size >= mp::FrameHeaderSize) {
        std::size_t total = 0;
        if (mp::ParseFrameHeader({bytes, mp::FrameHeaderSize}, total, error))
            Check(total >= mp::FrameHeaderSize && total <= mp::FrameHeaderSize + mp::MaxPayloadSize,
                  "a parsed header announces a frame of 12 to 2060 bytes");
        else
            Check(IsFrameError(error), "a refused header has a protocol text");
    }

    mp::Message message;
    if (!mp::DecodeFrame(bytes, size, message, error)) {
        Check(IsFrameError(error), "a refused frame has a protocol text");
        return 0;
    }
    Check(error.empty(), "a decoded frame leaves no error");

    if (const auto* relay = std::get_if<mp::RelayData>(&message)) {
        for (const bool towardGuest : {true, false}) {
            mp::Message inner;
            std::string innerError;
            if (mp::UnwrapRelayData(*relay, towardGuest, inner, innerError))
                Check(mp::EncodeFrame(inner) == relay->frame,
                      "an unwrapped frame encodes to the relayed bytes");
            else
                Check(IsFrameError(innerError), "a refused relayed frame has a protocol text");
        }
    }

    const std::vector<std::uint8_t> encoded = mp::EncodeFrame(message);
    Check(encoded == ExpectedEncoding(bytes, size, message), "a decoded frame encodes to its own bytes");
    mp::Message again;
    Check(mp::DecodeFrame(encoded, again, error) && again == message,
          "an encoded frame decodes to its message");
    return 0;
}
