/*
 * Opens the server's listening socket and takes waiting guests from it one call at a time. Listen
 * turns the address into a socket address through BindAddressFor, binds it and records the port
 * actually bound. Accept separates three outcomes by its result and error text: a guest, nothing
 * to take for now (false, empty error), and a broken listener (false with a text).
 */
#include "multiplayer/net/Listener.h"

#include "multiplayer/net/AddressResolver.h"
#include "multiplayer/net/NetworkErrors.h"

#include <cerrno>

namespace Engine::Multiplayer {
namespace {

// Retries after the first attempt, so one Accept makes at most 17 system calls even if every
// waiting connection has failed.
constexpr int MaxAcceptRetries = 16;

// Failures accept reports for one waiting connection that failed before it was taken; the listening
// socket itself is fine, and the next waiting connection may be taken.
bool IsPassingAcceptFailure(int code) {
    switch (code) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
        return true;
    default:
        return false;
    }
}

} // namespace

bool BindAddressFor(const ServerAddress& address, SocketAddress& bindAddress, std::string& error) {
    if (address.host.empty() || address.host == "0.0.0.0") {
        bindAddress = SocketAddress::AnyIPv4(address.port);
        return true;
    }
    if (address.host == "::") {
        bindAddress = SocketAddress::AnyIPv6(address.port);
        return true;
    }
    std::string text;
    if (ResolveFirstAddress(address.host, address.port, bindAddress, text))
        return true;
    SetNetworkError(error, "Resolve address", text);
    return false;
}

bool Listener::Listen(const ServerAddress& address, std::string& error) {
    // Closing first frees the port held by this listener, so it can listen on the same one again.
    Close();
    error.clear();
    SocketAddress bindAddress;
    if (!BindAddressFor(address, bindAddress, error))
        return false;
    SocketOptions options;
    options.reuseAddress = true;
    options.listen = true;
    BoundSocket bound = BindSocket(bindAddress, SOCK_STREAM, options);
    if (!bound.socket.IsOpen()) {
        SetNetworkError(error, "Listen", bound.error);
        return false;
    }
    socket_ = std::move(bound.socket);
    // Read back from the socket because a requested port of 0 is replaced by a free one when
    // binding.
    port_ = BoundPort(socket_.Descriptor());
    return true;
}

bool Listener::Accept(StreamConnection& connection, std::string& error) {
    error.clear();
    if (!socket_.IsOpen()) {
        SetNetworkError(error, "Accept", ErrnoText(EBADF));
        return false;
    }
    for (int attempt = 0; attempt <= MaxAcceptRetries; ++attempt) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
        // requested here, together with closing on exec.
        const int accepted = ::accept4(socket_.Descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            connection = StreamConnection(SocketHandle(accepted));
            return true;
        }
        // The queue is empty; error was cleared above, which tells the caller that nothing is
        // wrong.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        // Descriptors or memory short for now: the guest stays queued for a later accept.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            return false;
        // A passing failure falls through to the next attempt; any other code is reported as the
        // listener's own.
        if (!IsPassingAcceptFailure(errno)) {
            SetNetworkError(error, "Accept", ErrnoText(errno));
            return false;
        }
    }
    // All attempts met failed connections. The error stays empty, so this reads as no guest for
    // now and a later call goes on.
    return false;
}

void Listener::Close() {
    socket_.Close();
    port_ = 0;
}

} // namespace Engine::Multiplayer
