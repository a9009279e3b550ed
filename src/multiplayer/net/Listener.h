// The race server's listening TCP socket: bound to an address and port (or to a random free port from
// 49152 when the port is 0), it hands over the guests that connected as connected streams. Nothing
// blocks but the resolution of a host name to listen on (at most 1000 ms).
#pragma once

#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SocketHandle.h"
#include "multiplayer/net/StreamConnection.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

class Listener {
public:
    // Closes, then listens on the address: an empty host, "0.0.0.0" or "::" means every address (the
    // last IPv6 and IPv4 both); another host is resolved ("Resolve address: …"). Failures to bind or
    // listen give "Listen: …". The port's address may be bound again at once after a server with
    // connections stopped (address reuse, which on this system never shares a listening port).
    bool Listen(const ServerAddress& address, std::string& error);
    // True with a guest that was waiting, as a connected stream. False with an empty error when none
    // waits, or when the guest's connection failed before it was taken or the process is out of
    // descriptors for now (the guest stays queued); false with "Accept: …" when the socket is missing or
    // fails.
    bool Accept(StreamConnection& connection, std::string& error);
    std::uint16_t Port() const { return port_; }
    bool IsOpen() const { return socket_.IsOpen(); }
    void Close();

private:
    SocketHandle socket_;
    std::uint16_t port_ = 0;
};

// The address to bind for a host: every IPv4 address for "" and "0.0.0.0", every address (IPv6 with
// IPv4-mapped) for "::", else the host resolved (waiting at most 1000 ms). False with "Resolve address: …".
bool BindAddressFor(const ServerAddress& address, SocketAddress& bindAddress, std::string& error);

} // namespace Engine::Multiplayer
