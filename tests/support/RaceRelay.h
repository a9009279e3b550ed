// A reference relay server for the race mode's tests and tools, on its own thread on the loopback
// (127.0.0.1, port 0 unless given): a host's RoomCreate gets a RoomCreated with a code from the injected
// generator; a guest's RoomJoin gets a RoomWelcome (and the host a RoomGuest), or a closing Notice "Room
// not found" or "Room is full"; RelayData is forwarded between the room's host and guest only with the
// right guest id and a frame that travels that way; the guest's leaving is the host's GuestLeft, the
// host's leaving the guest's closing "Host left room". Heartbeats are echoed; 10 s of silence on the race
// clock (NowMs) closes a connection; each connection's send queue is bounded (64 KiB) and it has one join
// attempt. Knobs stay silent or send hosts a stray message.
#pragma once

#include "multiplayer/net/Message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Karnwick::Testing {

class RaceRelay {
public:
    using CodeSource = std::function<std::string()>;
    static constexpr std::uint64_t SilenceMs = 10000;
    static constexpr std::size_t MaxConnections = 512;

    // codes: the invite codes of the rooms, in order (five letters or digits each).
    explicit RaceRelay(CodeSource codes, std::uint16_t port = 0);
    ~RaceRelay();
    RaceRelay(const RaceRelay&) = delete;
    RaceRelay& operator=(const RaceRelay&) = delete;

    bool Listening() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }

    // Knobs: while silent nothing is answered or forwarded (connections are still taken and read).
    void SetSilent(bool silent) { silent_.store(silent); }
    // Sends every room's host this message on the relay's next pass.
    void SendToHosts(Engine::Multiplayer::Message message);

    // Counts, for the harness.
    std::size_t Connections() const { return connections_.load(); }
    std::size_t Rooms() const { return rooms_.load(); }
    std::size_t RefusedJoins() const { return refusedJoins_.load(); }
    std::size_t Forwarded() const { return forwarded_.load(); }
    std::size_t Dropped() const { return dropped_.load(); }
    // CPU seconds the relay's thread has used.
    double CpuSeconds() const;

private:
    struct State;
    void Run();

    std::unique_ptr<State> state_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> rooms_{0};
    std::atomic<std::size_t> refusedJoins_{0};
    std::atomic<std::size_t> forwarded_{0};
    std::atomic<std::size_t> dropped_{0};
    std::mutex injectMutex_;
    std::deque<Engine::Multiplayer::Message> injected_;
    std::thread thread_;
};

} // namespace Karnwick::Testing
