// How a client worker sends a message: straight to the race server, or, in a game through the relay
// server, framed and wrapped in a RelayData for the room's host, carrying the guest id the relay server
// gave. Either way through the connection's send queue; a failure's text lands in `error`.
#pragma once

#include "multiplayer/net/Message.h"
#include "multiplayer/net/StreamConnection.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

class RelayedSender {
public:
    explicit RelayedSender(StreamConnection& connection) : connection_(connection) {}

    // Relay mode from the RoomWelcome on: every message goes wrapped with this guest id.
    void SetGuestId(std::uint64_t guestId) { wrapped_.guestId = guestId; }
    std::uint64_t GuestId() const { return wrapped_.guestId; }

    bool Send(const Message& message, std::string& error);

private:
    StreamConnection& connection_;
    RelayData wrapped_; // its frame buffer is reused from send to send
    Message outer_;
};

} // namespace Engine::Multiplayer
