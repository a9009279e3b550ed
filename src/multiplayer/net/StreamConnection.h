// A TCP stream of race frames: a client's connection to a race server, or a guest the server accepted.
// Nothing blocks: Resolve starts resolving the server's host, and each Pump advances the resolution and
// the connection, writes what the kernel takes of the send queue, and reads and frames what arrived.
// Messages to send are encoded into the send queue at once. Used by one thread at a time.
//
// Limits: the send queue plus the kernel's unsent bytes plus a new frame at most 65536 bytes; reads and
// framing as FrameAssembler has them. Failures give false with the error text; the owner closes the
// connection.
#pragma once

#include "multiplayer/net/FrameAssembler.h"
#include "multiplayer/net/Message.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SocketHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

class Resolution;

inline constexpr std::size_t MaxHostNameLength = 253;

class StreamConnection {
public:
    static constexpr std::size_t MaxPendingSendBytes = 65536;

    StreamConnection();
    // A connection accepted by a listener: connected at once.
    explicit StreamConnection(SocketHandle accepted);
    StreamConnection(StreamConnection&&) noexcept;
    StreamConnection& operator=(StreamConnection&&) noexcept;
    ~StreamConnection();

    // Closes the connection, checks the address (a protocol string of 1 to 253 bytes and a non-zero port,
    // else "Invalid server address or port") and starts resolving the host; Pump connects once resolved.
    bool Resolve(const ServerAddress& address, std::string& error);
    // Advances resolution ("Resolve server: …") and connection ("Connect: …"), writes the send queue
    // ("Send: …"), then reads and appends at most `maximum` whole messages ("Receive: …", a frame's
    // error, "Receive queue limit exceeded", "Connection is closed" when the peer closed). True while
    // resolving or connecting, with no messages. False means the connection is finished.
    bool Pump(std::vector<Message>& messages, std::string& error, std::size_t maximum);
    // Encodes the message into the send queue. Refused with "Closed connection or send queue limit
    // exceeded" without a socket or resolution, after a failed write, or when the limit would be passed;
    // with the encoder's text for a field that cannot travel.
    bool Send(const Message& message, std::string& error);
    // The same for a frame already encoded.
    bool SendFrame(std::span<const std::uint8_t> frame, std::string& error);

    bool IsConnected() const { return socket_.IsOpen() && !connecting_; }
    // The send queue is empty and the kernel holds no unsent byte.
    bool IsFlushed() const;
    // Closes the socket, abandons a resolution and empties both queues.
    void Close();

    // The socket's descriptor, for waiting on it with poll; -1 without socket.
    int Descriptor() const { return socket_.Descriptor(); }
    // Received bytes not yet taken as frames, and bytes waiting in the send queue.
    std::size_t BufferedBytes() const { return assembler_.Buffered(); }
    std::size_t QueuedBytes() const { return sendQueue_.size() - sendStart_; }

private:
    bool ConnectNext(std::string lastFailure, std::string& error);
    bool FinishConnecting(std::string& error, bool& connected);
    bool Flush(std::string& error);
    bool WithinSendLimit() const;

    SocketHandle socket_;
    std::shared_ptr<Resolution> resolution_;
    std::vector<SocketAddress> candidates_; // the resolved addresses, tried in order
    std::size_t nextCandidate_ = 0;
    bool connecting_ = false;
    bool sendFailed_ = false;
    FrameAssembler assembler_;
    std::vector<std::uint8_t> sendQueue_;
    std::size_t sendStart_ = 0; // bytes of the queue the kernel has taken
};

} // namespace Engine::Multiplayer
