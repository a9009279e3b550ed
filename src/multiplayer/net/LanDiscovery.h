// LAN discovery's searching side: for 1500 ms it sends DiscoveryProbe datagrams (at the start, then every
// 500 ms) to the discovery port of a target, usually the broadcast address, and lists the race servers
// whose LanAdvertisement replies carry this search's nonce, at most 32. The answering side is the race
// server's discovery socket. Runs on the main thread, polled by the multiplayer menu every frame.
#pragma once

#include "multiplayer/RaceRecords.h"
#include "multiplayer/net/DatagramSocket.h"
#include "multiplayer/net/ServerAddress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

// A race server found by a search. A guest joins it by connecting to (host, port).
struct LanRoom {
    std::string host;       // the address the reply came from
    std::uint16_t port = 0; // the game port it advertised
    std::uint64_t nonce = 0;
    std::string sessionName;
    std::string courseId; // may be empty
    std::uint32_t contentRevision = 0;
    std::uint16_t gamePort = 0;
    std::uint8_t playerCount = 0;
    RacePhase phase = RacePhase::Lobby;

    bool operator==(const LanRoom&) const = default;
};

// Draws the nonce of a search.
using NonceSource = std::function<std::uint64_t()>;
// The nonce of two 32-bit values of a random device, the first in the high half.
std::uint64_t RandomDeviceNonce();

class LanDiscovery {
public:
    static constexpr std::size_t MaxRooms = 32;
    static constexpr std::uint64_t SearchMs = 1500;
    static constexpr std::uint64_t ProbeIntervalMs = 500;
    static constexpr int MaxDatagramsPerPoll = 32;

    // The searcher's socket binds to bindHost ("0.0.0.0": every address) with a random port.
    explicit LanDiscovery(NonceSource nonces = RandomDeviceNonce, std::string bindHost = "0.0.0.0");

    // Starts a search, discarding the rooms of the last one: probes go to (targetHost, discoveryPort),
    // and for "255.255.255.255" one more to "127.0.0.1" so that a server of this machine answers even
    // when broadcasts do not come back to it. False with "Discovery port must be nonzero" or the socket
    // layer's text, with no socket left open.
    bool Start(std::uint16_t discoveryPort, std::string& error, const std::string& targetHost);
    // Advances a running search: ends it after 1500 ms, probes again every 500 ms, and takes at most 32
    // datagrams. Does nothing when no search runs.
    void Poll();
    bool IsSearching() const { return searchEnd_ != 0; }
    // Ends the search and closes the socket; the rooms stay.
    void Stop();

    const std::vector<LanRoom>& Rooms() const { return rooms_; }
    // Where probes go: "127.0.0.1" port 27030 until the first search.
    const ServerAddress& Target() const { return target_; }

private:
    void Take(const ServerAddress& sender, const LanAdvertisement& advertisement);

    NonceSource nonces_;
    std::string bindHost_;
    DatagramSocket socket_;
    std::vector<LanRoom> rooms_;
    ServerAddress target_;
    std::uint64_t nonce_ = 0;
    std::uint64_t searchEnd_ = 0; // 0 when no search runs
    std::uint64_t nextProbe_ = 0;
    Message received_;
};

} // namespace Engine::Multiplayer
