/*
 * Drives the race server in rounds: after a successful Configure, each Tick takes new connections,
 * serves them, removes the failed ones and then sends the state out. The steps communicate through
 * flags instead of acting at once. A failed read or send sets `failed` on the connection, and a
 * change of the race sets snapshotDue_, so several changes in one round share a broadcast. Stop is
 * the place that waits, for a bounded time.
 */
#include "multiplayer/net/Server.h"

#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/NetworkHooks.h"
#include "multiplayer/net/ProtocolStrings.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Engine::Multiplayer {
namespace {

// Stop's wait for the guests' last bytes: 250 ms of the race clock in all, looked at every 5 ms, and
// never more rounds than 250 ms of real time holds.
constexpr std::uint64_t StopFlushMs = 250;
constexpr int StopFlushSliceMs = 5;
constexpr int MaxStopFlushRounds = StopFlushMs / StopFlushSliceMs;

// Time since `since`; 0 when the clock stands before it.
std::uint64_t Since(std::uint64_t now, std::uint64_t since) {
    // Unsigned subtraction would wrap: with now 90 and since 100 it would give a huge age and trip
    // the time-outs.
    return now >= since ? now - since : 0;
}

} // namespace

// seeds_ is kept because Configure builds a new RaceState from it; it is declared before race_ and
// so is ready when race_ is initialized.
Server::Server(RouteSeedSource seeds) : seeds_(std::move(seeds)), race_(RaceMode::Networked, RaceRules{}, seeds_) {}

Server::~Server() {
    Stop();
}

bool Server::Configure(const HostConfig& config, std::string& error) {
    Stop();
    error.clear();
    if (!IsProtocolString(config.sessionName, MaxSessionNameLength) || config.helloTimeoutMs == 0 ||
        config.idleTimeoutMs == 0) {
        error = "Invalid server configuration";
        return false;
    }
    if (!IsValidRaceRules(config.rules)) {
        error = "Invalid race rules";
        return false;
    }
    config_ = config;
    race_ = RaceState(RaceMode::Networked, config.rules, seeds_);
    if (!listener_.Listen({config.bindAddress, config.gamePort}, error)) {
        Stop();
        return false;
    }
    if (config.discoveryEnabled) {
        DatagramOptions options;
        options.broadcast = true;
        options.reuseAddress = true;
        if (!discovery_.Open({config.bindAddress, config.discoveryPort}, options, error)) {
            Stop();
            return false;
        }
        interfaces_ = CurrentNetworkHooks().interfaces();
    }
    answered_.Clear();
    snapshotDue_ = true;
    lastBroadcast_ = 0;
    return true;
}

bool Server::Tick(std::string& error) {
    error.clear();
    const std::uint64_t now = NowMs();
    // Update can change the phase without any guest message that would mark a snapshot as due, so
    // the phase is compared before and after it.
    const RacePhase phase = race_.Snapshot().phase;
    race_.Update(now);
    if (race_.Snapshot().phase != phase)
        snapshotDue_ = true;

    AcceptGuests(now, error);
    if (!error.empty())
        return false;
    for (ServerConnection& connection : connections_)
        ServeConnection(connection, now);
    // Dropping comes before the broadcast, so the snapshot already reflects the players removed in
    // this round. A guest that fails during the broadcast itself is dropped in the next round.
    DropFailedConnections();
    if (snapshotDue_ || Since(now, lastBroadcast_) >= SnapshotIntervalMs)
        BroadcastSnapshot(now);
    AnswerDiscovery(now);
    return true;
}

void Server::Stop() {
    for (ServerConnection& connection : connections_)
        SendTo(connection, Notice{true, "Server stopped"});
    FlushForStop();
    connections_.clear();
    listener_.Close();
    discovery_.Close();
}

void Server::AcceptGuests(std::uint64_t now, std::string& error) {
    for (int accepted = 0; accepted < MaxAcceptsPerTick; ++accepted) {
        StreamConnection stream;
        if (!listener_.Accept(stream, error))
            return;
        if (connections_.size() >= MaxConnections)
            continue; // closed at once as `stream` goes
        // emplace_back may move the vector's elements, so accepting has to stay outside any loop
        // that holds a ServerConnection reference.
        ServerConnection& connection = connections_.emplace_back();
        connection.stream = std::move(stream);
        connection.acceptedAt = connection.lastMessageAt = connection.windowStart = now;
    }
}

void Server::ServeConnection(ServerConnection& connection, std::uint64_t now) {
    inbox_.clear();
    // A failed read is acted on only after the message loop, so messages that arrived before the
    // failure are still handled.
    const bool read = connection.stream.Pump(inbox_, streamError_, MaxMessagesPerRead);
    // A new window starts at the first round after the old one ran out, not on a fixed grid. The
    // 128th message in a window is handled; the 129th disconnects the guest.
    if (Since(now, connection.windowStart) >= RateWindowMs) {
        connection.windowStart = now;
        connection.windowCount = 0;
    }
    for (const Message& message : inbox_) {
        if (connection.closing || connection.failed)
            break;
        if (++connection.windowCount > MaxMessagesPerWindow) {
            Disconnect(connection, "Message rate limit exceeded", now);
            break;
        }
        connection.lastMessageAt = now;
        HandleMessage(connection, message, now);
    }
    if (!read) {
        connection.failed = true;
        return;
    }
    // The loop above ignores what a closing guest sends and the time-outs below no longer apply to
    // it; it stays just long enough for its Notice to leave.
    if (connection.closing) {
        if (connection.stream.IsFlushed() || now >= connection.closeDeadline)
            connection.failed = true;
        return;
    }
    if (connection.failed)
        return;
    const bool helloLate = connection.slot == NoSlot && Since(now, connection.acceptedAt) >= config_.helloTimeoutMs;
    if (helloLate || Since(now, connection.lastMessageAt) >= config_.idleTimeoutMs)
        Disconnect(connection, "Connection timed out", now);
}

void Server::DropFailedConnections() {
    // Players are removed before the erase because the slot number is lost with the connection.
    for (const ServerConnection& connection : connections_) {
        if (!connection.failed)
            continue;
        if (connection.slot != NoSlot)
            race_.RemovePlayer(connection.slot);
        snapshotDue_ = true;
    }
    std::erase_if(connections_, [](const ServerConnection& connection) { return connection.failed; });
}

void Server::BroadcastSnapshot(std::uint64_t now) {
    snapshotFrame_.clear();
    AppendFrame(race_.Snapshot(), snapshotFrame_);
    for (ServerConnection& connection : connections_)
        if (connection.slot != NoSlot && !connection.closing && !connection.failed &&
            !connection.stream.SendFrame(snapshotFrame_, streamError_))
            connection.failed = true;
    // A broadcast caused by a change restarts the interval too: after one at 1040 the next
    // periodic snapshot is due at 1140, even if the one before went out at 1000.
    lastBroadcast_ = now;
    snapshotDue_ = false;
}

void Server::SendTo(ServerConnection& connection, const Message& message) {
    // Marks the connection instead of erasing it, because callers are iterating over connections_
    // or hold a reference into it.
    if (!connection.stream.Send(message, streamError_))
        connection.failed = true;
}

void Server::FlushForStop() {
    const std::uint64_t deadline = NowMs() + StopFlushMs;
    std::vector<pollfd> waiting;
    // Rounds 0 to 50 give at most 51 pumps with 50 waits of 5 ms between them; the count ends the
    // loop even if the race clock stands still.
    for (int round = 0; round <= MaxStopFlushRounds; ++round) {
        bool flushed = true;
        for (ServerConnection& connection : connections_) {
            if (connection.failed)
                continue;
            inbox_.clear();
            if (!connection.stream.Pump(inbox_, streamError_, MaxMessagesPerRead))
                connection.failed = true;
            else if (!connection.stream.IsFlushed())
                flushed = false;
        }
        if (flushed || NowMs() >= deadline || round == MaxStopFlushRounds)
            return;
        ::poll(nullptr, 0, StopFlushSliceMs);
    }
}

} // namespace Engine::Multiplayer
