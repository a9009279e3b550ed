/*
 * Opens, configures and binds sockets, with each descriptor owned by a handle that closes it.
 * BindSocket makes one attempt for a fixed port or a system-picked one, and otherwise repeats the
 * attempt with random ports. An attempt that fails closes its own socket, so only a fully prepared
 * one reaches the caller.
 */
#include "multiplayer/net/SocketHandle.h"

#include "multiplayer/net/NetworkErrors.h"
#include "multiplayer/net/NetworkHooks.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace Engine::Multiplayer {
namespace {

constexpr int ListenBacklog = SOMAXCONN;

// One attempt on the address as it is; false with the system's text.
bool BindOnce(const SocketAddress& address, int type, const SocketOptions& options, BoundSocket& bound) {
    SocketHandle socket = OpenSocket(address.Family(), type);
    if (!socket.IsOpen()) {
        bound.error = ErrnoText(errno);
        return false;
    }
    const int fd = socket.Descriptor();
    const std::optional<in6_addr> ipv6 = address.IPv6();
    // On the unspecified IPv6 address the socket also takes IPv4 peers, which then appear as
    // mapped addresses. The options are set before bind because they affect how it binds.
    const bool anyIPv6 = ipv6 && IN6_IS_ADDR_UNSPECIFIED(&*ipv6);
    if ((options.reuseAddress && !SetSocketOption(fd, SOL_SOCKET, SO_REUSEADDR, 1)) ||
        (options.broadcast && !SetSocketOption(fd, SOL_SOCKET, SO_BROADCAST, 1)) ||
        (anyIPv6 && !SetSocketOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0))) {
        bound.error = ErrnoText(errno);
        bound.optionsFailed = true;
        return false;
    }
    // Listening is part of the attempt, since a port can bind and still be refused by listen when
    // address reuse is on.
    if (::bind(fd, address.Raw(), address.length) != 0 || (options.listen && ::listen(fd, ListenBacklog) != 0)) {
        bound.error = ErrnoText(errno);
        return false;
    }
    bound.socket = std::move(socket);
    return true;
}

} // namespace

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        descriptor_ = other.Release();
    }
    return *this;
}

void SocketHandle::Close() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

int SocketHandle::Release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

SocketHandle OpenSocket(int family, int type) {
    // Passing the flags to socket() leaves no moment in which another thread's exec could inherit
    // the descriptor.
    return SocketHandle(::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

bool SetSocketOption(int descriptor, int level, int option, int value) {
    return ::setsockopt(descriptor, level, option, &value, sizeof(value)) == 0;
}

std::uint16_t BoundPort(int descriptor) {
    SocketAddress address;
    // getsockname reads the length as the room available and overwrites it with the size used.
    address.length = sizeof(address.storage);
    if (::getsockname(descriptor, address.Raw(), &address.length) != 0)
        return 0;
    return address.Port();
}

int KernelUnsentBytes(int descriptor) {
    int unsent = 0;
    if (::ioctl(descriptor, SIOCOUTQ, &unsent) != 0)
        return -1;
    return unsent;
}

BoundSocket BindSocket(const SocketAddress& address, int type, const SocketOptions& options) {
    BoundSocket bound;
    if (address.Port() != 0 || options.systemPort) {
        BindOnce(address, type, options, bound);
        return bound;
    }
    const PortRandom random = CurrentNetworkHooks().random;
    SocketAddress attempt = address;
    for (int tries = 0; tries < MaxRandomPortTries; ++tries) {
        attempt.SetPort(RandomPort(random()));
        // A failed option would fail on every port, so it ends the tries. After a success `error`
        // may still hold an earlier try's text; the open socket is what shows success.
        if (BindOnce(attempt, type, options, bound) || bound.optionsFailed)
            break;
    }
    return bound;
}

} // namespace Engine::Multiplayer
