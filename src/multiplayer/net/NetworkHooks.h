// What the socket layer asks of the system outside its sockets: resolving a host name (a blocking call,
// made on the resolver thread), the list of the machine's IPv4 interfaces (for broadcasts and for the
// discovery answer's address rule), and the random numbers that pick a free port. Tests replace them.
#pragma once

#include "multiplayer/net/SocketAddress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

// The addresses of a host with the port set, or, when there are none, the resolver's error text.
struct LookupResult {
    std::vector<SocketAddress> addresses;
    std::string error;
};
using AddressLookup = std::function<LookupResult(const std::string& host, std::uint16_t port)>;

// An IPv4 address of a local interface and its netmask, in host byte order.
struct InterfaceAddress {
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    bool operator==(const InterfaceAddress&) const = default;
};
using InterfaceLister = std::function<std::vector<InterfaceAddress>()>;

using PortRandom = std::function<std::uint32_t()>;

struct NetworkHooks {
    AddressLookup lookup;
    InterfaceLister interfaces;
    PortRandom random;
};

// The hooks in force, the system's for every one that tests did not set.
NetworkHooks CurrentNetworkHooks();
// Tests: sets the hooks (an empty member restores the system's); returns the previous setting.
NetworkHooks SetNetworkHooksForTesting(NetworkHooks hooks);

// The system's: getaddrinfo, getifaddrs, and std::random_device.
LookupResult SystemLookup(const std::string& host, std::uint16_t port);
std::vector<InterfaceAddress> SystemInterfaces();
std::uint32_t SystemRandom();

} // namespace Engine::Multiplayer
