// The race server the hosting program runs for a two-player race: it owns the authoritative race state,
// accepts up to eight guests on its listening socket, reads their frames, applies their commands, relays
// the traps they send each other, broadcasts the race state as snapshots (every 100 ms and after every
// change), enforces the hello and idle time-outs and a rate of at most 128 messages a second, and answers
// LAN discovery probes. It does no work of its own: the host worker calls Tick in its loop, and the
// host's own game joins it like any guest, over a loopback connection. One thread at a time; no locks.
#pragma once

#include "multiplayer/RaceState.h"
#include "multiplayer/net/DatagramSocket.h"
#include "multiplayer/net/DiscoverySources.h"
#include "multiplayer/net/HostConfig.h"
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/StreamConnection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Multiplayer {

inline constexpr std::uint8_t NoSlot = 255;

// A guest's connection to the server.
struct ServerConnection {
    StreamConnection stream;
    std::uint8_t slot = NoSlot; // the player slot once a Hello was accepted
    std::uint64_t acceptedAt = 0;
    std::uint64_t lastMessageAt = 0; // when the last message was handled
    std::uint64_t windowStart = 0;   // the current rate window
    std::uint32_t windowCount = 0;   // messages handled in it
    bool closing = false;            // a closing Notice was sent; only its flush is awaited
    bool failed = false;             // dropped at the end of the tick
    std::uint64_t closeDeadline = 0; // closing time + 250 ms
};

class Server {
public:
    static constexpr std::size_t MaxConnections = 8;
    static constexpr int MaxAcceptsPerTick = 8;
    static constexpr std::size_t MaxMessagesPerRead = 64;
    static constexpr std::uint32_t MaxMessagesPerWindow = 128;
    static constexpr std::uint64_t RateWindowMs = 1000;
    static constexpr std::uint64_t SnapshotIntervalMs = 100;
    static constexpr int MaxProbesPerTick = 16;
    static constexpr std::uint64_t CloseGraceMs = 250;

    // Route seeds for the race state (default: a random device).
    explicit Server(RouteSeedSource seeds = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops, checks the configuration ("Invalid server configuration": a session name that is no protocol
    // string of 1 to 48 bytes, or a zero time-out; "Invalid race rules"), builds a fresh race state,
    // listens, and opens the discovery socket (broadcasts allowed, its port shared with other hosts of
    // this machine). On failure everything is closed again, with the reason in `error`.
    bool Configure(const HostConfig& config, std::string& error);
    // One round of work: the race state's timers, up to 8 accepts, each guest's messages and time-outs,
    // dropping failed guests, the snapshot broadcast and the discovery answers. False only when the
    // listening socket fails.
    bool Tick(std::string& error);
    // Tells every guest "Server stopped", pumps each until its bytes are out or 250 ms have passed in all,
    // and closes everything. Only the host worker stops a server that has guests (it may wait that long).
    // Safe on a stopped server.
    void Stop();

    bool IsRunning() const { return listener_.IsOpen(); }
    std::uint16_t ListenPort() const { return listener_.Port(); }
    std::uint16_t DiscoveryPort() const { return discovery_.Port(); }

    // Handles one message of a guest at `now`: a Hello first (anything else closes the connection), then
    // Heartbeats (echoed) and ClientCommands (applied, or refused with a Notice); anything else closes it.
    void HandleMessage(ServerConnection& connection, const Message& message, std::uint64_t now);
    // Sends the race state's new trap deliveries to their targets and acknowledgements to their sources.
    void SendTrapEvents();
    // Sends a closing Notice with the reason; the connection is dropped once it is flushed or 250 ms on.
    void Disconnect(ServerConnection& connection, std::string_view reason, std::uint64_t now);
    // Answers up to 16 waiting discovery datagrams: a DiscoveryProbe from an answerable source (at most
    // once per source address per 250 ms) gets a LanAdvertisement.
    void AnswerDiscovery(std::uint64_t now);

    const HostConfig& Config() const { return config_; }
    const RaceState& Race() const { return race_; }
    const std::vector<ServerConnection>& Connections() const { return connections_; }

private:
    void AcceptGuests(std::uint64_t now, std::string& error);
    void ServeConnection(ServerConnection& connection, std::uint64_t now);
    void DropFailedConnections();
    void BroadcastSnapshot(std::uint64_t now);
    void SendTo(ServerConnection& connection, const Message& message);
    void FlushForStop();

    RouteSeedSource seeds_;
    HostConfig config_;
    RaceState race_;
    Listener listener_;
    DatagramSocket discovery_;
    std::vector<ServerConnection> connections_;
    bool snapshotDue_ = false;
    std::uint64_t lastBroadcast_ = 0;
    std::vector<InterfaceAddress> interfaces_; // the machine's IPv4 interfaces when configured
    DiscoveryAnswerLimiter answered_;
    // Reused from tick to tick.
    std::vector<Message> inbox_;
    std::vector<std::uint8_t> snapshotFrame_;
    Message datagram_;
    std::string streamError_;
};

} // namespace Engine::Multiplayer
