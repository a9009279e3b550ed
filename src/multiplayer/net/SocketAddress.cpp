/*
 * Keeps IPv4 and IPv6 addresses in one system storage block and converts them between numbers,
 * text and the form a socket needs. The family field decides how the block is read, so every
 * builder sets it together with the matching length. Ports and IPv4 numbers are in host byte order
 * for callers and in network order inside the block. IPv4-mapped IPv6 addresses count as IPv4 when
 * read, which gives a peer the same text on either kind of socket.
 */
#include "multiplayer/net/SocketAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace Engine::Multiplayer {
namespace {

const sockaddr_in& AsIPv4(const sockaddr_storage& storage) {
    return *reinterpret_cast<const sockaddr_in*>(&storage);
}

const sockaddr_in6& AsIPv6(const sockaddr_storage& storage) {
    return *reinterpret_cast<const sockaddr_in6*>(&storage);
}

} // namespace

std::uint16_t SocketAddress::Port() const {
    if (Family() == AF_INET)
        return ntohs(AsIPv4(storage).sin_port);
    if (Family() == AF_INET6)
        return ntohs(AsIPv6(storage).sin6_port);
    return 0;
}

// An address of any other family, such as a default one, is left as it is.
void SocketAddress::SetPort(std::uint16_t port) {
    if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    else if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
}

std::optional<std::uint32_t> SocketAddress::IPv4() const {
    if (Family() == AF_INET)
        return ntohl(AsIPv4(storage).sin_addr.s_addr);
    if (Family() == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&AsIPv6(storage).sin6_addr)) {
        std::uint32_t value;
        std::memcpy(&value, AsIPv6(storage).sin6_addr.s6_addr + 12, 4);
        return ntohl(value);
    }
    return std::nullopt;
}

std::optional<in6_addr> SocketAddress::IPv6() const {
    if (Family() != AF_INET6 || IN6_IS_ADDR_V4MAPPED(&AsIPv6(storage).sin6_addr))
        return std::nullopt;
    return AsIPv6(storage).sin6_addr;
}

SocketAddress SocketAddress::FromIPv4(std::uint32_t address, std::uint16_t port) {
    SocketAddress result;
    auto& in = *reinterpret_cast<sockaddr_in*>(&result.storage);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address);
    in.sin_port = htons(port);
    result.length = sizeof(sockaddr_in);
    return result;
}

SocketAddress SocketAddress::AnyIPv6(std::uint16_t port) {
    SocketAddress result;
    auto& in = *reinterpret_cast<sockaddr_in6*>(&result.storage);
    in.sin6_family = AF_INET6;
    in.sin6_addr = in6addr_any;
    in.sin6_port = htons(port);
    result.length = sizeof(sockaddr_in6);
    return result;
}

std::optional<SocketAddress> ParseAddressLiteral(std::string_view host, std::uint16_t port) {
    // INET6_ADDRSTRLEN is the room the longest IPv6 text needs, so longer input can't be a literal
    // and isn't copied.
    if (host.empty() || host.size() > INET6_ADDRSTRLEN)
        return std::nullopt;
    // inet_pton needs a terminated string, which a string_view doesn't promise.
    const std::string text(host);
    SocketAddress result;
    auto& in4 = *reinterpret_cast<sockaddr_in*>(&result.storage);
    if (inet_pton(AF_INET, text.c_str(), &in4.sin_addr) == 1) {
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        result.length = sizeof(sockaddr_in);
        return result;
    }
    // The IPv6 attempt starts from zeroed storage, so flow and scope fields stay 0.
    result = {};
    auto& in6 = *reinterpret_cast<sockaddr_in6*>(&result.storage);
    if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        result.length = sizeof(sockaddr_in6);
        return result;
    }
    return std::nullopt;
}

std::string AddressText(const SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (const std::optional<std::uint32_t> v4 = address.IPv4()) {
        const in_addr raw{htonl(*v4)};
        if (inet_ntop(AF_INET, &raw, text, sizeof(text)))
            return text;
    } else if (address.Family() == AF_INET6) {
        if (inet_ntop(AF_INET6, &AsIPv6(address.storage).sin6_addr, text, sizeof(text)))
            return text;
    }
    return {};
}

SocketAddress ForSocketFamily(const SocketAddress& address, int family) {
    if (family != AF_INET6 || address.Family() != AF_INET)
        return address;
    SocketAddress mapped;
    auto& in6 = *reinterpret_cast<sockaddr_in6*>(&mapped.storage);
    in6.sin6_family = AF_INET6;
    // Port and address are copied without conversion, as both structures hold them in network
    // order.
    in6.sin6_port = AsIPv4(address.storage).sin_port;
    // The mapped prefix is ten zero bytes, already there from the zeroed storage, then FF FF and
    // the 4 IPv4 bytes.
    in6.sin6_addr.s6_addr[10] = 0xFF;
    in6.sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(in6.sin6_addr.s6_addr + 12, &AsIPv4(address.storage).sin_addr.s_addr, 4);
    mapped.length = sizeof(sockaddr_in6);
    return mapped;
}

} // namespace Engine::Multiplayer
