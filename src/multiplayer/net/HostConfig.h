// The race server's configuration. The host builds it with these defaults and replaces the session name
// with the host player's name, and for a game through the relay server the bind address ("127.0.0.1"),
// the game port (0: any free port) and the discovery flag (off).
#pragma once

#include "multiplayer/RaceRules.h"
#include "multiplayer/net/ServerAddress.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

struct HostConfig {
    std::string sessionName = "Karnwick LAN"; // a protocol string of 1 to 48 bytes
    std::string bindAddress = "0.0.0.0";
    std::uint16_t gamePort = DefaultGamePort; // 0: a random free port from 49152
    bool discoveryEnabled = true;
    std::uint16_t discoveryPort = DefaultDiscoveryPort;
    RaceRules rules;
    std::uint32_t helloTimeoutMs = 5000; // a guest's time to send its Hello; not 0
    std::uint32_t idleTimeoutMs = 10000; // the longest silence of a guest; not 0

    bool operator==(const HostConfig&) const = default;
};

} // namespace Engine::Multiplayer
