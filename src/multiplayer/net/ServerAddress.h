// Where a race server or a discovery target is: a host text (a name or an IPv4 or IPv6 literal) and a
// port.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

inline constexpr std::uint16_t DefaultGamePort = 27030;
inline constexpr std::uint16_t DefaultDiscoveryPort = 27031;

struct ServerAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = DefaultGamePort;

    bool operator==(const ServerAddress&) const = default;
};

} // namespace Engine::Multiplayer
