// A UDP socket of race frames, one frame per datagram: LAN discovery's searcher and the race server's
// discovery answers. With the broadcast flag it also opens one extra socket on each local IPv4 address
// (at most 32), through which a broadcast goes out on every interface; replies to them are read too.
// Nothing blocks but the resolution of a host name (at most 1000 ms). Used by one thread at a time.
#pragma once

#include "multiplayer/net/Message.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SocketHandle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

struct DatagramOptions {
    bool broadcast = false;    // broadcasts allowed, with an extra socket per local IPv4 address
    bool reuseAddress = false; // the port may be shared with another socket that asks for reuse
};

enum class DatagramReceipt {
    None,     // no datagram was waiting
    Dropped,  // a datagram that is not one whole valid frame, or without a sender address, was dropped
    Received, // a message and its sender
};

inline constexpr const char* BroadcastHost = "255.255.255.255";

class DatagramSocket {
public:
    static constexpr std::size_t MaxBroadcastSockets = 32;

    // Closes, then opens on the address (host as Listener::Listen takes it; "Resolve address: …"), on
    // its port or, for port 0, on a random free port from 49152. "Datagram properties: …" when an option
    // cannot be set, "Open datagram socket: …" when no socket could be bound.
    bool Open(const ServerAddress& address, const DatagramOptions& options, std::string& error);
    // Encodes the message and sends it. To an empty host or "255.255.255.255": a broadcast to the port
    // through every extra socket, their failures ignored; true when the socket is open, so without the
    // broadcast flag a broadcast reaches nobody. To another host: resolved ("Resolve address: …"), then
    // sent through the main socket ("Send datagram: …").
    bool Send(const ServerAddress& to, const Message& message, std::string& error);
    // Takes the first datagram waiting, trying each socket once from the one after the socket read last.
    DatagramReceipt Receive(ServerAddress& sender, Message& message);

    std::uint16_t Port() const { return port_; }
    bool IsOpen() const { return main_.IsOpen(); }
    std::size_t BroadcastSocketCount() const { return broadcast_.size(); }
    void Close();

private:
    SocketHandle main_;
    std::vector<SocketHandle> broadcast_;
    std::size_t nextRead_ = 0; // 0 the main socket, then the extra sockets
    std::uint16_t port_ = 0;
    int family_ = 0;                                                 // the main socket's address family
    std::vector<std::uint8_t> frame_;                                // the frame being sent
    std::array<std::uint8_t, FrameHeaderSize + MaxPayloadSize + 1> received_{}; // one byte more: too long
    std::string dropReason_;
};

} // namespace Engine::Multiplayer
