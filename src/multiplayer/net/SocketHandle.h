// The socket layer's use of the operating system's sockets: an owned descriptor, non-blocking and closed
// on exec; binding a new socket to an address, or, for port 0, to one of up to 64 random ports from 49152
// to 65535; and the bytes the kernel still holds unsent.
#pragma once

#include "multiplayer/net/SocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int descriptor) : descriptor_(descriptor) {}
    SocketHandle(SocketHandle&& other) noexcept : descriptor_(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() { Close(); }

    int Descriptor() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    void Close();
    int Release();

private:
    int descriptor_ = -1;
};

// A new non-blocking socket; closed with errno set when the system refuses.
SocketHandle OpenSocket(int family, int type);
// setsockopt of an int option; false with errno set.
bool SetSocketOption(int descriptor, int level, int option, int value);
// The port the socket is bound to; 0 when it cannot be read.
std::uint16_t BoundPort(int descriptor);
// The bytes of a stream socket the kernel has not yet delivered to the peer (SIOCOUTQ); -1 with errno
// set when it cannot be read.
int KernelUnsentBytes(int descriptor);

// The port a random number picks: its top 14 bits above 0xC000, so 49152 to 65535.
inline constexpr std::uint16_t RandomPort(std::uint32_t random) {
    return static_cast<std::uint16_t>((random >> 18) | 0xC000);
}
inline constexpr int MaxRandomPortTries = 64;

struct SocketOptions {
    bool reuseAddress = false; // SO_REUSEADDR
    bool broadcast = false;    // SO_BROADCAST
    bool listen = false;       // a stream socket that listens once bound
    bool systemPort = false;   // port 0 lets the system pick the port instead of the random tries
};

// A socket bound to the address, or, when the address's port is 0, to the first of up to 64 random ports
// that can be bound (and listened on), or to the system's pick with `systemPort`. On failure the socket is closed and `error` holds the system's
// text; `optionsFailed` tells that setting an option failed rather than the socket, binding or listening.
struct BoundSocket {
    SocketHandle socket;
    bool optionsFailed = false;
    std::string error;
};
BoundSocket BindSocket(const SocketAddress& address, int type, const SocketOptions& options);

} // namespace Engine::Multiplayer
