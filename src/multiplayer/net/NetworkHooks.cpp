/*
 * Supplies the name lookup, interface list and random source used by the network code, each
 * replaceable on its own. CurrentNetworkHooks copies the replacements under a mutex and fills
 * every empty one with the matching System function, so callers get a complete set.
 */
#include "multiplayer/net/NetworkHooks.h"

#include "multiplayer/net/NetworkErrors.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace Engine::Multiplayer {
namespace {

std::mutex hooksMutex;
NetworkHooks testHooks;

} // namespace

NetworkHooks CurrentNetworkHooks() {
    // The caller works on a copy, so a slow lookup runs without the mutex and a replacement made
    // meanwhile does not affect it.
    NetworkHooks hooks;
    {
        std::lock_guard lock(hooksMutex);
        hooks = testHooks;
    }
    if (!hooks.lookup)
        hooks.lookup = SystemLookup;
    if (!hooks.interfaces)
        hooks.interfaces = SystemInterfaces;
    if (!hooks.random)
        hooks.random = SystemRandom;
    return hooks;
}

NetworkHooks SetNetworkHooksForTesting(NetworkHooks hooks) {
    std::lock_guard lock(hooksMutex);
    // The swap leaves the previous hooks in the parameter; returning them lets a test put them
    // back afterwards.
    std::swap(testHooks, hooks);
    return hooks;
}

LookupResult SystemLookup(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once per type. The
    // numeric-service flag below keeps the port from being looked up as a service name.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    LookupResult result;
    const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // Saved at once, before another call can overwrite it.
    const int savedErrno = errno;
    if (code != 0) {
        result.error = ResolverErrorText(code, savedErrno);
        return result;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        // Keeps IPv4 and IPv6 only, and the size check keeps the copy below within the storage.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        result.addresses.push_back(address);
    }
    freeaddrinfo(found);
    // If the filter left nothing, the host is reported as unknown, so an empty address list comes
    // with an error text.
    if (result.addresses.empty())
        result.error = ResolverErrorText(EAI_NONAME, 0);
    return result;
}

std::vector<InterfaceAddress> SystemInterfaces() {
    std::vector<InterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    // A failure looks the same to the caller as a machine without IPv4 interfaces: an empty list.
    if (getifaddrs(&list) != 0)
        return interfaces;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress address;
        address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        // An interface without an IPv4 netmask is still listed, with the netmask field at its
        // default.
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET)
            address.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        interfaces.push_back(address);
    }
    freeifaddrs(list);
    return interfaces;
}

std::uint32_t SystemRandom() {
    std::random_device device;
    return device();
}

} // namespace Engine::Multiplayer
