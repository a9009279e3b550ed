// Which discovery probes the race server answers. A probe is one small datagram whose sender address
// anyone can forge, and the answer is several times larger and names the host: answering every source
// would make the server a reflector. So only sources of the local network are answered (loopback, the
// private IPv4 ranges, link-local, and the subnets of the machine's own IPv4 interfaces), never a
// broadcast or multicast address, and each source address at most once per 250 ms.
#pragma once

#include "multiplayer/net/NetworkHooks.h"
#include "multiplayer/net/SocketAddress.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Multiplayer {

// Loopback (127.0.0.0/8, ::1), private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16), link-local
// (169.254.0.0/16, fe80::/10) or in the subnet of a listed interface; and neither 0.0.0.0/8, multicast,
// reserved, the limited broadcast nor the broadcast address of a listed interface's subnet. An
// IPv4-mapped IPv6 address counts as its IPv4 address.
bool IsAnswerableDiscoverySource(const SocketAddress& source, std::span<const InterfaceAddress> interfaces);

// Remembers the last answer to each of the 64 most recent source addresses (the port not counted).
class DiscoveryAnswerLimiter {
public:
    static constexpr std::uint64_t IntervalMs = 250;
    static constexpr std::size_t Capacity = 64;

    // True, and the answer noted, unless the source was answered less than 250 ms before `now`. When
    // the table is full the source answered longest ago is forgotten.
    bool Allow(const SocketAddress& source, std::uint64_t now);
    void Clear() { count_ = 0; }

private:
    struct Entry {
        std::array<std::uint8_t, 16> address{};
        std::uint64_t answeredAt = 0;
    };
    std::array<Entry, Capacity> entries_{};
    std::size_t count_ = 0;
};

} // namespace Engine::Multiplayer
