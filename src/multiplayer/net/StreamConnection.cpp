/*
 * Runs a non-blocking TCP connection that advances only when Pump is called. Resolve starts the
 * name lookup, and later Pump calls collect the addresses, try them in turn, send the queue and
 * read messages. Send and SendFrame only append to the queue, which is allowed from Resolve on,
 * before the connection exists. A failed send blocks further queuing until Close, which resets all
 * the state for another Resolve.
 */
#include "multiplayer/net/StreamConnection.h"

#include "multiplayer/net/AddressResolver.h"
#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/NetworkErrors.h"
#include "multiplayer/net/ProtocolStrings.h"

#include <netinet/tcp.h>
#include <poll.h>

#include <cerrno>
#include <stdexcept>

namespace Engine::Multiplayer {
namespace {

// Interrupted calls are retried this often before the interruption counts as the failure.
constexpr int MaxInterruptedRetries = 16;

// The bytes waiting on a connected stream socket.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(int descriptor) : descriptor_(descriptor) {}

    // Returns the bytes read, 0 when nothing is waiting, or -1 with a text when the peer closed or
    // the call failed. `into` must not be empty: recv would return 0 for it, which is taken here
    // as the peer's close.
    std::ptrdiff_t Read(std::span<std::uint8_t> into, std::string& error) override {
        for (int attempt = 0;; ++attempt) {
            const ssize_t count = ::recv(descriptor_, into.data(), into.size(), 0);
            if (count > 0)
                return count;
            if (count == 0) {
                error = ConnectionClosedText;
                return -1;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            if (errno != EINTR || attempt == MaxInterruptedRetries) {
                SetNetworkError(error, "Receive", ErrnoText(errno));
                return -1;
            }
        }
    }

private:
    int descriptor_;
};

} // namespace

StreamConnection::StreamConnection() = default;

// The accepted socket must already be non-blocking, because reading and flushing rely on EAGAIN to
// stop. A failure to set TCP_NODELAY is ignored, as it only affects delay.
StreamConnection::StreamConnection(SocketHandle accepted) : socket_(std::move(accepted)) {
    SetSocketOption(socket_.Descriptor(), IPPROTO_TCP, TCP_NODELAY, 1);
}

StreamConnection::StreamConnection(StreamConnection&&) noexcept = default;
StreamConnection& StreamConnection::operator=(StreamConnection&&) noexcept = default;
StreamConnection::~StreamConnection() = default;

bool StreamConnection::Resolve(const ServerAddress& address, std::string& error) {
    // The former connection and its queue are dropped even when the new address is then refused.
    Close();
    error.clear();
    if (!IsProtocolString(address.host, MaxHostNameLength) || address.port == 0) {
        error = InvalidServerAddressText;
        return false;
    }
    resolution_ = StartResolution(address.host, address.port);
    return true;
}

// True means the connection is still usable, even if no message came because the lookup or the
// connect is still under way. One call can pass through several stages.
bool StreamConnection::Pump(std::vector<Message>& messages, std::string& error, std::size_t maximum) {
    error.clear();
    if (resolution_ && !socket_.IsOpen()) {
        std::string text;
        switch (resolution_->Poll(candidates_, text)) {
        case Resolution::State::Pending:
            return true;
        case Resolution::State::Failed:
            resolution_.reset();
            SetNetworkError(error, "Resolve server", text);
            return false;
        case Resolution::State::Resolved:
            resolution_.reset();
            nextCandidate_ = 0;
            // The text passed in is reported only if the lookup gave no address; otherwise the
            // last candidate's failure replaces it.
            if (!ConnectNext(ErrnoText(EADDRNOTAVAIL), error))
                return false;
            break;
        }
    }
    if (!socket_.IsOpen()) {
        error = ConnectionClosedText;
        return false;
    }
    if (connecting_) {
        bool connected = false;
        // A failure here may already have moved on to the next candidate, so true with `connected`
        // unset means wait for the next call.
        if (!FinishConnecting(error, connected))
            return false;
        if (!connected)
            return true;
    }
    // The queue goes out first, so a send failure ends the call before any waiting bytes are read.
    if (!Flush(error))
        return false;
    StreamSource source(socket_.Descriptor());
    return assembler_.Assemble(source, messages, maximum, error);
}

bool StreamConnection::Send(const Message& message, std::string& error) {
    error.clear();
    if ((!socket_.IsOpen() && !resolution_) || sendFailed_) {
        error = SendRefusedText;
        return false;
    }
    const std::size_t before = sendQueue_.size();
    try {
        AppendFrame(message, sendQueue_);
    } catch (const std::invalid_argument& failure) {
        error = failure.what();
        return false;
    }
    // The limit is checked with the new frame included; cutting back to the old size removes just
    // that frame and leaves the earlier ones whole.
    if (!WithinSendLimit()) {
        sendQueue_.resize(before);
        error = SendRefusedText;
        return false;
    }
    return true;
}

// Queues bytes that are already encoded, under the same conditions as Send; their content isn't
// checked here.
bool StreamConnection::SendFrame(std::span<const std::uint8_t> frame, std::string& error) {
    error.clear();
    if ((!socket_.IsOpen() && !resolution_) || sendFailed_) {
        error = SendRefusedText;
        return false;
    }
    const std::size_t before = sendQueue_.size();
    sendQueue_.insert(sendQueue_.end(), frame.begin(), frame.end());
    if (!WithinSendLimit()) {
        sendQueue_.resize(before);
        error = SendRefusedText;
        return false;
    }
    return true;
}

bool StreamConnection::IsFlushed() const {
    if (QueuedBytes() != 0)
        return false;
    // An empty queue isn't enough, as the kernel may still hold bytes the peer hasn't
    // acknowledged. An unreadable count is -1 and so counts as not flushed.
    return !socket_.IsOpen() || KernelUnsentBytes(socket_.Descriptor()) == 0;
}

void StreamConnection::Close() {
    socket_.Close();
    resolution_.reset();
    candidates_.clear();
    nextCandidate_ = 0;
    connecting_ = false;
    sendFailed_ = false;
    assembler_.Clear();
    sendQueue_.clear();
    sendStart_ = 0;
}

// Tries the remaining candidates until one connects or begins to. With three addresses, if the
// first is refused at once and the second is in progress, socket_ holds the second and
// nextCandidate_ is 2, so a later failure goes on to the third. When none is left the socket stays
// closed.
bool StreamConnection::ConnectNext(std::string lastFailure, std::string& error) {
    socket_.Close();
    connecting_ = false;
    while (nextCandidate_ < candidates_.size()) {
        const SocketAddress& address = candidates_[nextCandidate_++];
        SocketHandle socket = OpenSocket(address.Family(), SOCK_STREAM);
        if (!socket.IsOpen()) {
            lastFailure = ErrnoText(errno);
            continue;
        }
        SetSocketOption(socket.Descriptor(), IPPROTO_TCP, TCP_NODELAY, 1);
        const bool connected = ::connect(socket.Descriptor(), address.Raw(), address.length) == 0;
        // A non-blocking connect normally reports EINPROGRESS; FinishConnecting later finds out
        // how it ended.
        if (connected || errno == EINPROGRESS) {
            connecting_ = !connected;
            socket_ = std::move(socket);
            return true;
        }
        lastFailure = ErrnoText(errno);
    }
    SetNetworkError(error, "Connect", lastFailure);
    return false;
}

bool StreamConnection::FinishConnecting(std::string& error, bool& connected) {
    pollfd entry{socket_.Descriptor(), POLLOUT, 0};
    const int ready = ::poll(&entry, 1, 0);
    // The zero timeout makes this a mere look: nothing ready means the attempt is still running.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return true;
    int failure = ready < 0 ? errno : 0;
    // A socket becomes ready when the attempt succeeds and also when it fails; SO_ERROR tells
    // which.
    if (ready > 0) {
        socklen_t size = sizeof(failure);
        if (::getsockopt(socket_.Descriptor(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
            failure = errno;
    }
    // The next candidate is checked at once, as it may have connected immediately. The recursion
    // ends because each round uses up one candidate.
    if (failure != 0)
        return ConnectNext(ErrnoText(failure), error) && FinishConnecting(error, connected);
    connecting_ = false;
    connected = true;
    return true;
}

bool StreamConnection::Flush(std::string& error) {
    int interrupted = 0;
    while (sendStart_ < sendQueue_.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that could end the process.
        const ssize_t count = ::send(socket_.Descriptor(), sendQueue_.data() + sendStart_,
                                     sendQueue_.size() - sendStart_, MSG_NOSIGNAL);
        if (count > 0) {
            sendStart_ += static_cast<std::size_t>(count);
            continue;
        }
        // The kernel's buffer is full; the rest waits for the next Pump.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (count < 0 && errno == EINTR && ++interrupted <= MaxInterruptedRetries)
            continue;
        // The peer may have received part of a frame, so nothing more may be queued on this
        // connection.
        sendFailed_ = true;
        SetNetworkError(error, "Send", ErrnoText(count < 0 ? errno : EPIPE));
        return false;
    }
    if (sendStart_ == sendQueue_.size()) {
        sendQueue_.clear();
        sendStart_ = 0;
    } else if (sendStart_ > 0) {
        // Moves the unsent rest to the front: with 1000 bytes queued and 600 taken, 400 remain and
        // sendStart_ is 0 again.
        sendQueue_.erase(sendQueue_.begin(), sendQueue_.begin() + static_cast<std::ptrdiff_t>(sendStart_));
        sendStart_ = 0;
    }
    return true;
}

// Counts the bytes queued here plus those the kernel still holds, so a slow peer can't hide a
// backlog in the kernel's buffer. Before a socket exists only the queue counts; a count that can't
// be read refuses the frame. Exactly MaxPendingSendBytes is still allowed.
bool StreamConnection::WithinSendLimit() const {
    std::size_t pending = QueuedBytes();
    if (socket_.IsOpen()) {
        const int unsent = KernelUnsentBytes(socket_.Descriptor());
        if (unsent < 0)
            return false;
        pending += static_cast<std::size_t>(unsent);
    }
    return pending <= MaxPendingSendBytes;
}

} // namespace Engine::Multiplayer
