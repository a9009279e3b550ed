/*
 * Runs the client side of the race protocol on a worker thread and publishes the outcome into the
 * state shared with SessionClient. Messages go through Handle, which opens relay wrapping, to
 * HandleFromServer: a server welcome gives the slot, and an accepted snapshot marks the client
 * connected. Breaches of the protocol are thrown through Fail, while send errors, time-outs and
 * closing notices are put into error_; both ways lead to End, which publishes the text. The shared
 * state is touched only under the client's mutex.
 */
#include "multiplayer/net/ClientWorker.h"

#include "core/platform/ThreadStorage.h"
#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/NetworkErrors.h"
#include "multiplayer/net/SessionClient.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Engine::Multiplayer {
namespace {

// Milliseconds from `since` to `now`; 0 when the clock was set back.
std::uint64_t ClientElapsed(std::uint64_t now, std::uint64_t since) {
    // From 1000 to 1200 gives 200. With now at 900 a plain unsigned subtraction would wrap to a
    // huge number and trip the time-outs.
    return now > since ? now - since : 0;
}

[[noreturn]] void Fail(const char* text) {
    throw std::runtime_error(text);
}

} // namespace

// sender_ is built on the member connection_, and relayMode_ reads the member inviteCode_ since
// the parameter has been moved from; both rely on the order in which the class declares its
// members.
ClientWorker::ClientWorker(SessionClient& client, StreamConnection connection, SessionIdentity identity,
                           std::string inviteCode)
    : client_(client), connection_(std::move(connection)), sender_(connection_), identity_(std::move(identity)),
      inviteCode_(std::move(inviteCode)), relayMode_(!inviteCode_.empty()), slot_(NoPlayerSlot) {}

void ClientWorker::Run() {
    start_ = NowMs();
    // Silence counts from the start, so the limit also holds for a server that never sends
    // anything.
    lastReceived_ = start_;
    // An exception that left a thread body would end the program; here it becomes the error text,
    // and End still runs.
    try {
        while (Pass())
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(PassMs));
    } catch (const std::exception& failure) {
        error_ = failure.what();
    }
    End();
}

bool ClientWorker::Pass() {
    if (client_.stop_.load())
        return false;
    const std::uint64_t now = NowMs();
    inbox_.clear();
    pumpError_.clear();
    const bool pumped = connection_.Pump(inbox_, pumpError_, MaxMessagesPerPass);
    if (connection_.IsConnected() && !firstSent_) {
        // The first message goes straight to the server or the relay server, never wrapped.
        const Message first = relayMode_ ? Message{RoomJoin{inviteCode_}} : Message{identity_};
        if (!connection_.Send(first, error_))
            return false;
        firstSent_ = true;
    }
    for (const Message& message : inbox_) {
        lastReceived_ = now;
        Handle(message, now);
        if (!error_.empty())
            break; // a closing notice is the sender's last message
    }
    if (!error_.empty())
        return false;
    // Looked at only after the inbox was handled, so a closing notice that arrived just before the
    // connection ended supplies the text instead of the general one.
    if (!pumped) {
        error_ = pumpError_.empty() ? ConnectionClosedText : pumpError_;
        return false;
    }
    // The limits are independent: with a start at 0, a snapshot at 4000 and the last message at
    // 7000, the first no longer applies and the second strikes at 17000.
    if ((!snapshotAccepted_ && ClientElapsed(now, start_) >= SnapshotTimeoutMs) ||
        ClientElapsed(now, lastReceived_) >= SilenceTimeoutMs) {
        error_ = "Server connection timed out";
        return false;
    }
    // Until the server has given a slot, queued commands stay in the shared queue.
    if (slot_ != NoPlayerSlot && !SendCommandsAndHeartbeat(now))
        return false;
    return true;
}

void ClientWorker::Handle(const Message& message, std::uint64_t now) {
    if (!relayMode_) {
        HandleFromServer(message, now);
        return;
    }
    // The relay server's own messages first.
    if (const auto* welcome = std::get_if<RoomWelcome>(&message)) {
        // Guest id 0 stands for none given yet, so a second welcome is caught here.
        if (sender_.GuestId() != 0)
            Fail("Duplicate room welcome");
        sender_.SetGuestId(welcome->guestId);
        std::string sendError;
        // On a direct connection the identity is the first message; through the relay it has to
        // wait for the guest id set just above.
        if (!sender_.Send(identity_, sendError))
            throw std::runtime_error(sendError);
        return;
    }
    if (const auto* relayed = std::get_if<RelayData>(&message)) {
        std::string unwrapError;
        // Wrapped messages are refused before the room welcome and when they carry another guest's
        // id.
        if (sender_.GuestId() == 0 || relayed->guestId != sender_.GuestId() ||
            !UnwrapRelayData(*relayed, true, unwrapped_, unwrapError))
            Fail("Invalid room message");
        HandleFromServer(unwrapped_, now);
        return;
    }
    if (std::holds_alternative<Notice>(message) || std::holds_alternative<Heartbeat>(message)) {
        HandleFromServer(message, now);
        return;
    }
    Fail("Unexpected relay message");
}

void ClientWorker::HandleFromServer(const Message& message, std::uint64_t now) {
    // Held for the whole function. When Fail throws, unwinding releases it, so End can lock the
    // same mutex afterwards.
    std::lock_guard lock(client_.mutex_);
    SessionClient::Shared& shared = client_.shared_;
    if (const auto* welcome = std::get_if<ServerWelcome>(&message)) {
        if (slot_ != NoPlayerSlot)
            Fail("Duplicate server welcome");
        slot_ = welcome->slot;
        shared.state.slot = slot_;
        client_.Publish();
    } else if (const auto* snapshot = std::get_if<SessionSnapshot>(&message)) {
        // The range test stands first because players[slot_] is read right after it.
        if (slot_ >= snapshot->players.size() || !snapshot->players[slot_].present ||
            identity_.contentId != RaceContentId || snapshot->rules.contentRevision != identity_.contentRevision)
            Fail("Unexpected session snapshot");
        // Waiting trap events belong to one race. The ids must be compared before the stored
        // snapshot is overwritten below, or a change of race would go unnoticed.
        if (snapshot->raceId != shared.state.snapshot.raceId || snapshot->phase == RacePhase::Finished ||
            snapshot->phase == RacePhase::Aborted) {
            shared.state.deliveries.clear();
            shared.state.acknowledgements.clear();
        }
        shared.state.snapshot = *snapshot;
        snapshotAccepted_ = true;
        shared.state.lastSnapshotMs = now;
        shared.state.connecting = false;
        shared.state.connected = true;
        client_.Publish();
    } else if (const auto* delivery = std::get_if<TrapDelivery>(&message)) {
        // A full queue ends the worker rather than dropping an event silently.
        if (!shared.state.connected || delivery->targetSlot != slot_ || delivery->raceId != shared.state.snapshot.raceId ||
            shared.state.deliveries.size() >= SessionClient::MaxWaitingTrapEvents)
            Fail("Invalid trap delivery or full event queue");
        shared.state.deliveries.push_back(*delivery);
    } else if (const auto* acknowledgement = std::get_if<TrapAcknowledgement>(&message)) {
        if (!shared.state.connected || acknowledgement->sourceSlot != slot_ ||
            acknowledgement->raceId != shared.state.snapshot.raceId ||
            acknowledgement->checkpoint >= shared.state.snapshot.rules.routeLength ||
            shared.state.acknowledgements.size() >= SessionClient::MaxWaitingTrapEvents)
            Fail("Invalid trap acknowledgement or full event queue");
        shared.state.acknowledgements.push_back(*acknowledgement);
    } else if (const auto* notice = std::get_if<Notice>(&message)) {
        // Setting error_ makes Pass stop after this message; other notices are published only when
        // their text changes.
        if (notice->closing)
            error_ = notice->text;
        else if (shared.state.notice != notice->text) {
            shared.state.notice = notice->text;
            client_.Publish();
        }
    } else if (!std::holds_alternative<Heartbeat>(message)) {
        Fail("Unexpected server message");
    }
}

bool ClientWorker::SendCommandsAndHeartbeat(std::uint64_t now) {
    {
        std::lock_guard lock(client_.mutex_);
        // outgoing_ was cleared by the previous call, so the swap takes the whole queue and leaves
        // an empty one. Sending then runs without the lock.
        outgoing_.swap(client_.shared_.commands);
    }
    const bool commands = !outgoing_.empty();
    for (ClientCommand& command : outgoing_)
        if (!sender_.Send(std::move(command), error_))
            break;
    outgoing_.clear();
    if (!error_.empty())
        return false;
    // The first call sends a heartbeat at once, because none has been sent yet.
    if (heartbeatSent_ && ClientElapsed(now, lastHeartbeat_) < HeartbeatIntervalMs) {
        // Commands leave now rather than with the next pass's pump (a pump of no messages only writes);
        // a failure shows on that pump.
        if (commands)
            connection_.Pump(inbox_, pumpError_, 0);
        return true;
    }
    const Heartbeat heartbeat{now};
    if (!sender_.Send(heartbeat, error_))
        return false;
    // Through the relay server the heartbeat also keeps the relay connection itself alive.
    if (relayMode_ && !connection_.Send(heartbeat, error_))
        return false;
    heartbeatSent_ = true;
    lastHeartbeat_ = now;
    // Writes the heartbeat, and any commands queued before it, without waiting for the next pass.
    connection_.Pump(inbox_, pumpError_, 0);
    return true;
}

void ClientWorker::End() {
    connection_.Close();
    Platform::ReleaseThreadStorage();
    std::lock_guard lock(client_.mutex_);
    SessionClient::Shared& shared = client_.shared_;
    shared.state.connecting = false;
    shared.state.connected = false;
    // Empty when the stop flag ended the worker, so a requested stop shows no error.
    shared.state.error = error_;
    client_.Publish();
    // Unsent commands and unread trap events are dropped so that none is left over for a later
    // connection.
    shared.commands.clear();
    shared.state.deliveries.clear();
    shared.state.acknowledgements.clear();
}

} // namespace Engine::Multiplayer
