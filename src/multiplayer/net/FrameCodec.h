// Frames of the race wire protocol: the header check that tells a stream how long a frame is, the decoder
// with its validation of every field, the encoder, and the unwrapping of a frame relayed between host and
// guest. Decoding never throws and never reads past the given bytes: a bad frame gives false and a fixed
// English error text. The codec holds no state and may run on any thread.
#pragma once

#include "multiplayer/net/Message.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

// Checks the first 12 bytes of a frame: magic and version ("Incompatible multiplayer protocol"), type 1 to
// 17 and a payload of at most 2048 bytes ("Invalid frame type or size"). On success stores the frame's
// whole length (12 + payload) in totalLength.
bool ParseFrameHeader(std::span<const std::uint8_t> header, std::size_t& totalLength, std::string& error);

// Decodes exactly one whole frame into `message`. On failure returns false with the reason in `error`,
// and `message` keeps what it held.
bool DecodeFrame(const std::uint8_t* bytes, std::size_t size, Message& message, std::string& error);
inline bool DecodeFrame(std::span<const std::uint8_t> bytes, Message& message, std::string& error) {
    return DecodeFrame(bytes.data(), bytes.size(), message, error);
}

// The whole frame of the message. Throws std::invalid_argument ("Invalid protocol string", "Invalid
// invite code", "Invalid guest identity", "Invalid relayed frame size", "Invalid course route") for a
// field that cannot be encoded.
std::vector<std::uint8_t> EncodeFrame(const Message& message);
// The same frame appended to `out`, which keeps its bytes when the encoder throws.
void AppendFrame(const Message& message, std::vector<std::uint8_t>& out);

// Decodes the frame a RelayData carries and checks that it travels the right way: toward a guest only
// ServerWelcome, SessionSnapshot, TrapDelivery, TrapAcknowledgement, Notice and Heartbeat; toward the host
// only Hello, ClientCommand and Heartbeat; else "Invalid relayed message direction".
bool UnwrapRelayData(const RelayData& relay, bool towardGuest, Message& message, std::string& error);

} // namespace Engine::Multiplayer
