// The messages of the race wire protocol. Every byte the race mode exchanges (between a guest and a host,
// with the relay server, and for LAN discovery) is one frame: a 12-byte big-endian header (magic "ZRMP",
// version 7, message type, payload length) and the payload of one of these seventeen messages, whose frame
// type is its index in `Message` plus one.
#pragma once

#include "multiplayer/CourseTable.h"
#include "multiplayer/RaceRecords.h"
#include "multiplayer/net/ClientCommand.h"
#include "multiplayer/net/SessionIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Engine::Multiplayer {

inline constexpr std::uint32_t FrameMagic = 0x5A524D50; // "ZRMP"
inline constexpr std::uint16_t ProtocolVersion = 7;
inline constexpr std::size_t FrameHeaderSize = 12;
inline constexpr std::uint32_t MaxPayloadSize = 2048;
inline constexpr std::size_t MaxNoticeLength = 160;
inline constexpr std::size_t MaxSessionNameLength = 48;
// The frame a RelayData carries, header included.
inline constexpr std::size_t MinRelayedFrameSize = FrameHeaderSize;
inline constexpr std::size_t MaxRelayedFrameSize = FrameHeaderSize + 1024;

// Guest to host: the player's identity.
using Hello = SessionIdentity;

// Host to guest: the slot the guest plays in.
struct ServerWelcome {
    std::uint8_t slot = 0;
    bool operator==(const ServerWelcome&) const = default;
};

// Host to guest: the whole race state.
using SessionSnapshot = RaceSnapshot;

// Host to guest: a trap for its target; and the target's acknowledgement for the trap's source.
using TrapDelivery = TrapEvent;

// From the host or the relay server: information for the player, or, closing, the reason the sender
// closes the connection (its last message on it).
struct Notice {
    bool closing = false;
    std::string text; // 1 to 160 bytes
    bool operator==(const Notice&) const = default;
};

// The sender's millisecond clock; the host echoes a guest's heartbeat unchanged.
struct Heartbeat {
    std::uint64_t value = 0;
    bool operator==(const Heartbeat&) const = default;
};

// LAN discovery, one frame per datagram: the searcher's broadcast probe and a server's answer.
struct DiscoveryProbe {
    std::uint64_t nonce = 0;
    bool operator==(const DiscoveryProbe&) const = default;
};
struct LanAdvertisement {
    std::uint64_t nonce = 0; // copied from the probe
    std::string sessionName; // 1 to 48 bytes
    std::string courseId;    // may be empty
    std::uint32_t contentRevision = 0;
    std::uint16_t gamePort = 0;   // never 0
    std::uint8_t playerCount = 0; // 0 to 2
    RacePhase phase = RacePhase::Lobby;
    bool operator==(const LanAdvertisement&) const = default;
};

// The relay server's rooms: a host creates one and gets its invite code, a guest joins by the code, and
// the server tells the host of the guests that come and go.
struct RoomCreate {
    bool operator==(const RoomCreate&) const = default;
};
struct RoomJoin {
    std::string inviteCode; // five letters and digits, upper case once decoded
    bool operator==(const RoomJoin&) const = default;
};
struct RoomCreated {
    std::string inviteCode;
    bool operator==(const RoomCreated&) const = default;
};
struct RoomWelcome {
    std::uint64_t guestId = 0; // never 0
    bool operator==(const RoomWelcome&) const = default;
};
struct RoomGuest {
    std::uint64_t guestId = 0;
    bool operator==(const RoomGuest&) const = default;
};
struct GuestLeft {
    std::uint64_t guestId = 0;
    bool operator==(const GuestLeft&) const = default;
};

// A whole frame (12 to 1036 bytes) that the relay server forwards between the host and one guest.
struct RelayData {
    std::uint64_t guestId = 0;
    std::vector<std::uint8_t> frame;
    bool operator==(const RelayData&) const = default;
};

using Message = std::variant<Hello, ServerWelcome, SessionSnapshot, ClientCommand, TrapDelivery,
                             TrapAcknowledgement, Notice, Heartbeat, DiscoveryProbe, LanAdvertisement,
                             RoomCreate, RoomJoin, RoomCreated, RoomWelcome, RoomGuest, GuestLeft, RelayData>;
inline constexpr std::uint16_t MessageTypeCount = 17;
static_assert(std::variant_size_v<Message> == MessageTypeCount);

// The frame type of a message.
inline std::uint16_t MessageType(const Message& message) {
    return static_cast<std::uint16_t>(message.index() + 1);
}

namespace Detail {
template <class T, std::size_t I = 0> constexpr std::uint16_t TypeOf() {
    if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Message>>)
        return static_cast<std::uint16_t>(I + 1);
    else
        return TypeOf<T, I + 1>();
}
} // namespace Detail

// The frame type of an alternative: MessageTypeOf<Hello> is 1, MessageTypeOf<RelayData> 17.
template <class T> inline constexpr std::uint16_t MessageTypeOf = Detail::TypeOf<T>();

} // namespace Engine::Multiplayer
