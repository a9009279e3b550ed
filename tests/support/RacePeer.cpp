/*
 * Drives one non-blocking TCP socket by hand, with poll bounding the waits so that a quiet server
 * cannot hang a test. The constructor connects, Write pushes raw bytes out, and Read moves what
 * arrived into pending_, from which Decode cuts whole frames into received_. Once bytes fail to
 * parse, garbage_ stops the decoding for good, though Read goes on collecting and counting bytes.
 * A descriptor_ of -1 means that no socket is held.
 */
#include "support/RacePeer.h"

#include "multiplayer/net/FrameCodec.h"
#include "support/RaceFrameWriter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace Karnwick::Testing {

namespace mp = Engine::Multiplayer;

namespace {

constexpr int MaxWaitMs = 2000;

// Measured on the steady clock, so a change of the wall clock cannot stretch or cut a wait.
int ElapsedMs(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

} // namespace

RacePeer::RacePeer(std::uint16_t port) : RacePeer(port, Options{}) {}

// Failures are not thrown: they leave connected_ false, which Connected() reports. The host must
// be an IPv4 or IPv6 literal; a name is not looked up and gets no socket.
RacePeer::RacePeer(std::uint16_t port, Options options) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, options.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, options.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        return;
    }
    descriptor_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0)
        return;
    // Has to come before connect, because TCP settles its window scaling in the handshake.
    if (options.receiveBuffer > 0)
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof(int));
    // Turns off Nagle's algorithm, so small writes are not held back to be merged while earlier
    // data is unacknowledged.
    const int one = 1;
    ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
        connected_ = true;
        return;
    }
    // EINPROGRESS is the usual answer of a non-blocking connect, which then finishes in the
    // background; other errors are final.
    if (errno != EINPROGRESS)
        return;
    pollfd entry{descriptor_, POLLOUT, 0};
    if (::poll(&entry, 1, MaxWaitMs) != 1)
        return;
    // Becoming writable only says that the attempt has ended; SO_ERROR tells success (0) from,
    // say, a refused connection.
    int failure = 0;
    socklen_t size = sizeof(failure);
    ::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &failure, &size);
    connected_ = failure == 0;
}

// Leaves -1 in the source, so that its destructor closes nothing and the socket keeps a single
// owner.
RacePeer::RacePeer(RacePeer&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), connected_(other.connected_),
      pending_(std::move(other.pending_)), received_(std::move(other.received_)),
      bytesReceived_(other.bytesReceived_), closedByServer_(other.closedByServer_), garbage_(other.garbage_) {}

RacePeer::~RacePeer() {
    Close();
}

bool RacePeer::Write(std::span<const std::uint8_t> bytes) {
    if (descriptor_ < 0)
        return false;
    // One deadline covers the whole call: after 1500 ms spent on earlier waits, the next poll gets
    // at most 500. When the result is false, part of the bytes may already be sent.
    const auto start = std::chrono::steady_clock::now();
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed stream into an error; the default SIGPIPE would
        // end the test process.
        const ssize_t count = ::send(descriptor_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const int left = MaxWaitMs - ElapsedMs(start);
        if (left <= 0)
            return false;
        pollfd entry{descriptor_, POLLOUT, 0};
        ::poll(&entry, 1, left);
    }
    return true;
}

bool RacePeer::Write(const mp::Message& message) {
    return Write(RaceFrameBytes(message));
}

bool RacePeer::Read(int waitMs) {
    // After a close by the server this returns true at once with nothing new, so a loop on the
    // result must also look at ClosedByServer().
    if (descriptor_ < 0 || closedByServer_)
        return closedByServer_;
    pollfd entry{descriptor_, POLLIN, 0};
    if (::poll(&entry, 1, std::min(waitMs, MaxWaitMs)) <= 0)
        return false;
    bool arrived = false;
    std::uint8_t buffer[4096];
    // Caps one call at 256 reads of 4096 bytes, 1 MiB, so that a sender that never pauses cannot
    // keep it here.
    for (int reads = 0; reads < 256; ++reads) {
        const ssize_t count = ::recv(descriptor_, buffer, sizeof(buffer), 0);
        if (count > 0) {
            pending_.insert(pending_.end(), buffer, buffer + count);
            bytesReceived_ += static_cast<std::size_t>(count);
            arrived = true;
            continue;
        }
        // A count of 0 is the orderly end of the stream; errno only has meaning for a negative
        // count. EAGAIN just means that the socket is drained.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closedByServer_ = true;
            arrived = true;
        }
        break;
    }
    // Runs after a close too, so frames that came just before the end are still delivered.
    Decode();
    return arrived;
}

// The last check catches a condition that the final read fulfilled: with 5 rounds, step runs at
// most 5 times and done at most 6.
bool RacePeer::ReadUntil(const std::function<bool()>& done, const std::function<void()>& step, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        if (done())
            return true;
        if (step)
            step();
        Read(2);
    }
    return done();
}

void RacePeer::Sleep(int ms) {
    ::poll(nullptr, 0, ms);
}

std::string RacePeer::ClosingNotice() const {
    std::string text;
    for (const mp::Notice& notice : ReceivedOf<mp::Notice>())
        if (notice.closing)
            text = notice.text;
    return text;
}

void RacePeer::Close() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

void RacePeer::Reset() {
    if (descriptor_ < 0)
        return;
    // Lingering for zero seconds makes close discard unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(descriptor_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    Close();
}

// Walks start over the complete frames and erases them together at the end, so pending_ begins at
// a frame boundary again. With one and a half frames pending, one message is added and the half
// waits for the next Read.
void RacePeer::Decode() {
    std::size_t start = 0;
    std::string error;
    while (!garbage_ && pending_.size() - start >= mp::FrameHeaderSize) {
        std::size_t frameSize = 0;
        if (!mp::ParseFrameHeader({pending_.data() + start, mp::FrameHeaderSize}, frameSize, error)) {
            garbage_ = true;
            break;
        }
        // frameSize includes the header, so it is compared with everything left from start.
        if (pending_.size() - start < frameSize)
            break;
        mp::Message message;
        if (!mp::DecodeFrame(pending_.data() + start, frameSize, message, error)) {
            garbage_ = true;
            break;
        }
        received_.push_back(std::move(message));
        start += frameSize;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

void SendRawDatagram(std::uint16_t port, std::span<const std::uint8_t> bytes) {
    const int raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (raw < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(raw, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ::close(raw);
}

} // namespace Karnwick::Testing
