/*
 * Carries one framed message per UDP datagram, over a main socket and, when broadcasting is
 * enabled, extra sockets bound to the local interfaces. Open closes whatever was open and binds
 * them, Send chooses between broadcast and a single destination, and Receive reads all the sockets
 * in turn. The frame and receive buffers are members reused from call to call.
 */
#include "multiplayer/net/DatagramSocket.h"

#include "multiplayer/net/AddressResolver.h"
#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/NetworkErrors.h"
#include "multiplayer/net/NetworkHooks.h"

#include <cerrno>
#include <stdexcept>

namespace Engine::Multiplayer {

bool DatagramSocket::Open(const ServerAddress& address, const DatagramOptions& options, std::string& error) {
    Close();
    error.clear();
    SocketAddress bindAddress;
    if (!BindAddressFor(address, bindAddress, error))
        return false;
    SocketOptions socketOptions;
    socketOptions.reuseAddress = options.reuseAddress;
    socketOptions.broadcast = options.broadcast;
    BoundSocket bound = BindSocket(bindAddress, SOCK_DGRAM, socketOptions);
    if (!bound.socket.IsOpen()) {
        SetNetworkError(error, bound.optionsFailed ? "Datagram properties" : "Open datagram socket", bound.error);
        return false;
    }
    main_ = std::move(bound.socket);
    family_ = bindAddress.Family();
    // Read back from the socket, since a requested port 0 lets the system choose one.
    port_ = BoundPort(main_.Descriptor());
    if (options.broadcast) {
        socketOptions.systemPort = true;
        for (const InterfaceAddress& local : CurrentNetworkHooks().interfaces()) {
            if (broadcast_.size() == MaxBroadcastSockets)
                break;
            // Each extra socket is bound to its interface's address with port 0. One that cannot
            // be opened is skipped and does not fail Open.
            BoundSocket extra = BindSocket(SocketAddress::FromIPv4(local.address, 0), SOCK_DGRAM, socketOptions);
            if (extra.socket.IsOpen())
                broadcast_.push_back(std::move(extra.socket));
        }
    }
    return true;
}

bool DatagramSocket::Send(const ServerAddress& to, const Message& message, std::string& error) {
    error.clear();
    frame_.clear();
    try {
        // A message that cannot be framed throws; the caller gets the text and nothing is sent.
        AppendFrame(message, frame_);
    } catch (const std::invalid_argument& failure) {
        error = failure.what();
        return false;
    }
    if (to.host.empty() || to.host == BroadcastHost) {
        const SocketAddress everyone = SocketAddress::FromIPv4(INADDR_BROADCAST, to.port);
        for (const SocketHandle& extra : broadcast_)
            ::sendto(extra.Descriptor(), frame_.data(), frame_.size(), MSG_NOSIGNAL, everyone.Raw(),
                     everyone.length);
        if (!main_.IsOpen())
            SetNetworkError(error, "Send datagram", ErrnoText(EBADF));
        return main_.IsOpen();
    }
    SocketAddress destination;
    std::string text;
    // A host name can hold the caller up for as long as MaxResolveWaitMs, 1000 ms; a literal
    // address does not.
    if (!ResolveFirstAddress(to.host, to.port, destination, text)) {
        SetNetworkError(error, "Resolve address", text);
        return false;
    }
    if (!main_.IsOpen()) {
        SetNetworkError(error, "Send datagram", ErrnoText(EBADF));
        return false;
    }
    destination = ForSocketFamily(destination, family_);
    if (::sendto(main_.Descriptor(), frame_.data(), frame_.size(), MSG_NOSIGNAL, destination.Raw(),
                 destination.length) < 0) {
        SetNetworkError(error, "Send datagram", ErrnoText(errno));
        return false;
    }
    return true;
}

DatagramReceipt DatagramSocket::Receive(ServerAddress& sender, Message& message) {
    if (!main_.IsOpen())
        return DatagramReceipt::None;
    const std::size_t sockets = 1 + broadcast_.size();
    for (std::size_t tried = 0; tried < sockets; ++tried) {
        // With 3 sockets and nextRead_ at 2 the order is 2, 0, 1, where 0 is the main socket. A
        // read on 2 moves the start to 0, so a busy socket cannot starve the rest.
        const std::size_t index = (nextRead_ + tried) % sockets;
        const int descriptor = index == 0 ? main_.Descriptor() : broadcast_[index - 1].Descriptor();
        SocketAddress from;
        from.length = sizeof(from.storage);
        const ssize_t size =
            ::recvfrom(descriptor, received_.data(), received_.size(), MSG_TRUNC, from.Raw(), &from.length);
        if (size < 0)
            continue;
        nextRead_ = (index + 1) % sockets;
        // MSG_TRUNC makes recvfrom report the datagram's full length even when it was cut to fit,
        // so oversized ones show here; one that exactly fills the buffer is dropped too.
        if (static_cast<std::size_t>(size) >= received_.size() ||
            !DecodeFrame(received_.data(), static_cast<std::size_t>(size), message, dropReason_))
            return DatagramReceipt::Dropped;
        std::string host = AddressText(from);
        if (host.empty())
            return DatagramReceipt::Dropped;
        // sender is written only once the datagram is accepted, but message may already have been
        // changed by a failed decode.
        sender.host = std::move(host);
        sender.port = from.Port();
        return DatagramReceipt::Received;
    }
    return DatagramReceipt::None;
}

void DatagramSocket::Close() {
    main_.Close();
    broadcast_.clear();
    // Back to the main socket, because the extra ones the index could point at are gone.
    nextRead_ = 0;
    port_ = 0;
}

} // namespace Engine::Multiplayer
