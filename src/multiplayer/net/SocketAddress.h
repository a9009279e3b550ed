// A socket address of the operating system (IPv4 or IPv6 with its port), the parsing of address
// literals that needs no resolver, and the text a peer's address is shown and compared by.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Multiplayer {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&storage); }
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
    // The IPv4 address in host byte order, also of an IPv4-mapped IPv6 address; nothing otherwise.
    std::optional<std::uint32_t> IPv4() const;
    // The 16 bytes of an IPv6 address that is not IPv4-mapped; nothing otherwise.
    std::optional<in6_addr> IPv6() const;

    static SocketAddress FromIPv4(std::uint32_t address, std::uint16_t port); // host byte order
    static SocketAddress AnyIPv4(std::uint16_t port) { return FromIPv4(INADDR_ANY, port); }
    static SocketAddress AnyIPv6(std::uint16_t port);
};

// The address of an IPv4 or IPv6 literal ("192.168.0.2", "::1"); nothing for any other text.
std::optional<SocketAddress> ParseAddressLiteral(std::string_view host, std::uint16_t port);
// The address as text without its port; an IPv4-mapped IPv6 address as its IPv4 text.
std::string AddressText(const SocketAddress& address);
// The address in the form a socket of `family` sends to: an IPv4 address becomes IPv4-mapped for an
// IPv6 socket. Unchanged otherwise.
SocketAddress ForSocketFamily(const SocketAddress& address, int family);

} // namespace Engine::Multiplayer
