// A raw loopback peer of the race network's tests: a plain TCP socket that writes exactly the bytes a
// test chooses (whole frames from RaceFrameWriter, split or coalesced, garbage, one byte at a time), reads
// with a bounded wait and decodes what arrives, or never reads at all with a small receive buffer. Every
// wait is bounded; nothing here blocks for long.
#pragma once

#include "multiplayer/net/Message.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The messages of type T among the messages.
template <class T> std::vector<T> MessagesOf(const std::vector<Engine::Multiplayer::Message>& messages) {
    std::vector<T> found;
    for (const Engine::Multiplayer::Message& message : messages)
        if (const T* typed = std::get_if<T>(&message))
            found.push_back(*typed);
    return found;
}

class RacePeer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int receiveBuffer = 0; // SO_RCVBUF before connecting; 0 keeps the system's
    };

    // Connects to host:port, waiting at most 2 s.
    explicit RacePeer(std::uint16_t port);
    RacePeer(std::uint16_t port, Options options);
    RacePeer(RacePeer&& other) noexcept;
    RacePeer& operator=(RacePeer&&) = delete;
    RacePeer(const RacePeer&) = delete;
    ~RacePeer();

    bool Connected() const { return descriptor_ >= 0 && connected_; }
    int Descriptor() const { return descriptor_; }

    // Writes every byte, waiting at most 2 s for room; false when the socket refused them.
    bool Write(std::span<const std::uint8_t> bytes);
    bool Write(const Engine::Multiplayer::Message& message);

    // Reads what arrived, waiting at most waitMs for the first byte, and decodes the whole frames.
    // Returns whether anything arrived (or the server closed).
    bool Read(int waitMs = 0);
    // Runs `step` and reads (waiting up to 2 ms each time) until `done` holds, at most `rounds` times.
    bool ReadUntil(const std::function<bool()>& done, const std::function<void()>& step, int rounds);

    // A short pause between rounds of a loop that waits for the kernel (a bounded loop's step).
    static void Sleep(int ms);

    const std::vector<Engine::Multiplayer::Message>& Received() const { return received_; }
    // The received messages of type T.
    template <class T> std::vector<T> ReceivedOf() const { return MessagesOf<T>(received_); }
    // The text of the last closing Notice received; empty when none.
    std::string ClosingNotice() const;
    void ClearReceived() { received_.clear(); }
    std::size_t BytesReceived() const { return bytesReceived_; }
    // The server closed the stream (end of file or a reset).
    bool ClosedByServer() const { return closedByServer_; }
    // Bytes received that are no valid frame.
    bool ReceivedGarbage() const { return garbage_; }

    void Close();
    // Closes with a reset instead of an orderly end.
    void Reset();

private:
    void Decode();

    int descriptor_ = -1;
    bool connected_ = false;
    std::vector<std::uint8_t> pending_;
    std::vector<Engine::Multiplayer::Message> received_;
    std::size_t bytesReceived_ = 0;
    bool closedByServer_ = false;
    bool garbage_ = false;
};

// Sends the bytes as one datagram from a plain socket to 127.0.0.1:port.
void SendRawDatagram(std::uint16_t port, std::span<const std::uint8_t> bytes);

} // namespace Karnwick::Testing
