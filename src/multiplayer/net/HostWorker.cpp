/*
 * Runs a hosted game on one thread: Run starts the relay connection if there is one, repeats Pass
 * until it returns false, and hands over to End. A relayed guest is represented by bridge_, a
 * loopback connection to the race server, so the server handles it like a direct guest;
 * HandleRelay carries frames inward and BridgeGuest outward. Failures travel either as false with
 * error_ set or as an exception from HostFail, which Run turns into error_. End then publishes
 * that text in the view shared under the host's mutex.
 */
#include "multiplayer/net/HostWorker.h"

#include "core/platform/ThreadStorage.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/SessionHost.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Engine::Multiplayer {
namespace {

// Clamped because the times are unsigned: now 900 and since 1000 give 0 instead of a huge wrapped
// value that would trip every time-out at once.
std::uint64_t HostElapsed(std::uint64_t now, std::uint64_t since) {
    return now > since ? now - since : 0;
}

[[noreturn]] void HostFail(std::string text) {
    throw std::runtime_error(std::move(text));
}

constexpr const char* GuestClosedText = "Host game connection closed";

} // namespace

// wrapped_ has to hold a RelayData from the start, as BridgeGuest and DropGuest take it with
// std::get, which throws for any other alternative.
HostWorker::HostWorker(SessionHost& host, std::optional<ServerAddress> relay)
    : host_(host), relay_(std::move(relay)), wrapped_(RelayData{}) {}

void HostWorker::Run() {
    try {
        // The relay connection resolves and connects on its pumps; a failure shows there.
        if (relay_ && !relayConnection_.Resolve(*relay_, error_))
            HostFail(error_);
        // Both times start equal, so silence is measured from here until the first relay message
        // arrives. With lastRelayMessage_ left at 0 the first pass could already count as timed
        // out.
        start_ = NowMs();
        lastRelayMessage_ = start_;
        while (Pass())
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(PassMs));
    } catch (const std::exception& failure) {
        // Catching here lets End run after a failure as well, so the server is stopped and the
        // view is updated.
        error_ = failure.what();
    }
    End();
}

bool HostWorker::Pass() {
    // A requested stop sets no error text, unlike the other ways out of the loop.
    if (host_.stop_.load())
        return false;
    if (!host_.server_.Tick(error_))
        return false;
    const std::uint64_t now = NowMs();
    host_.session_->client.GetState(client_);
    // A client that is still connecting counts as alive; the game ends only when it is neither
    // connecting nor connected.
    if (!client_.connecting && !client_.connected) {
        error_ = client_.error.empty() ? "Host disconnected" : client_.error;
        return false;
    }
    if (!relay_) {
        // Publishes on a change only, not on every pass.
        if (client_.connected != lastReady_) {
            lastReady_ = client_.connected;
            SetView(lastReady_, nullptr);
        }
        return true;
    }
    return PassRelay(now);
}

bool HostWorker::PassRelay(std::uint64_t now) {
    inbox_.clear();
    scratchError_.clear();
    // The result is kept until the inbox has been handled. A notice that arrived just before the
    // connection failed thus ends the worker with its own text rather than the connection's error.
    const bool pumped = relayConnection_.Pump(inbox_, scratchError_, MaxMessagesPerPass);
    if (!roomRequested_ && relayConnection_.IsConnected() && client_.connected) {
        if (!relayConnection_.Send(RoomCreate{}, error_))
            return false;
        roomRequested_ = true;
    }
    for (const Message& message : inbox_) {
        lastRelayMessage_ = now;
        HandleRelay(message);
        if (!error_.empty())
            return false;
    }
    if (!pumped) {
        error_ = scratchError_;
        return false;
    }
    // The room's time counts from start_, not from the request, so connecting uses it up too: with
    // start_ at 1000 and no room, the pass at 6000 fails. Messages of this pass have already
    // renewed lastRelayMessage_.
    if ((!roomCreated_ && HostElapsed(now, start_) >= RoomTimeoutMs) ||
        HostElapsed(now, lastRelayMessage_) >= SilenceTimeoutMs) {
        error_ = "Global server connection timed out";
        return false;
    }
    // heartbeatSent_ makes the first heartbeat leave in the pass that learns of the room; later
    // ones are paced by lastHeartbeat_.
    if (roomCreated_ && (!heartbeatSent_ || HostElapsed(now, lastHeartbeat_) >= HeartbeatIntervalMs)) {
        if (!relayConnection_.Send(Heartbeat{now}, error_))
            return false;
        heartbeatSent_ = true;
        lastHeartbeat_ = now;
    }
    if (guestId_ != 0)
        BridgeGuest();
    // BridgeGuest returns nothing, so a failed send to the relay server is noticed here through
    // error_.
    return error_.empty();
}

void HostWorker::HandleRelay(const Message& message) {
    if (const auto* created = std::get_if<RoomCreated>(&message)) {
        // A room is accepted once, and only after it was asked for; anything else ends hosting.
        if (!roomRequested_ || roomCreated_)
            HostFail("Unexpected room creation");
        roomCreated_ = true;
        SetView(true, &created->inviteCode);
    } else if (const auto* guest = std::get_if<RoomGuest>(&message)) {
        // One guest at a time: guestId_ is 0 while the place is free, and a second guest before
        // the first has left ends the worker.
        if (!roomCreated_ || guestId_ != 0)
            HostFail("Unexpected room guest");
        guestId_ = guest->guestId;
        if (!bridge_.Resolve(ServerAddress{"127.0.0.1", host_.serverPort_}, error_))
            HostFail(error_);
    } else if (const auto* left = std::get_if<GuestLeft>(&message)) {
        // Not an error: after DropGuest has set guestId_ to 0, the relay server's GuestLeft for
        // that guest may still arrive. Frames already under way for it are ignored below in the
        // same manner.
        if (guestId_ == 0 || left->guestId != guestId_)
            return;
        bridge_.Close();
        guestId_ = 0;
        // The server notices the closed bridge at once and drops the guest's player.
        if (!host_.server_.Tick(error_))
            HostFail(error_);
    } else if (const auto* relayed = std::get_if<RelayData>(&message)) {
        if (guestId_ == 0 || relayed->guestId != guestId_)
            return;
        // A guest's bad frame or a full bridge is that guest's fault: it is dropped as the server drops a
        // direct guest, and the host goes on.
        if (!UnwrapRelayData(*relayed, false, unwrapped_, scratchError_) ||
            !bridge_.Send(unwrapped_, scratchError_))
            DropGuest();
    } else if (const auto* notice = std::get_if<Notice>(&message)) {
        // Ends hosting whether or not the notice is marked closing.
        HostFail(notice->text);
    } else if (!std::holds_alternative<Heartbeat>(message)) {
        HostFail("Unexpected relay message");
    }
}

void HostWorker::BridgeGuest() {
    bridgeInbox_.clear();
    scratchError_.clear();
    // As with the relay connection, a failure is acted on after the received messages are
    // forwarded, so the server's last words reach the guest before DropGuest's notice.
    const bool pumped = bridge_.Pump(bridgeInbox_, scratchError_, MaxMessagesPerPass);
    RelayData& relay = std::get<RelayData>(wrapped_);
    for (const Message& message : bridgeInbox_) {
        relay.guestId = guestId_;
        // AppendFrame adds to the end, so the previous message's frame must go first.
        relay.frame.clear();
        AppendFrame(message, relay.frame);
        if (!relayConnection_.Send(wrapped_, error_))
            return;
    }
    if (!pumped)
        DropGuest();
    // What goes to the guest leaves now rather than with the next pass's pump (a pump of no messages
    // only writes).
    if (!bridgeInbox_.empty() || !pumped)
        relayConnection_.Pump(bridgeInbox_, scratchError_, 0);
}

void HostWorker::DropGuest() {
    RelayData& relay = std::get<RelayData>(wrapped_);
    // The id is copied into the message before guestId_ is reset, or the notice would be addressed
    // to guest 0.
    relay.guestId = guestId_;
    relay.frame.clear();
    AppendFrame(Notice{true, GuestClosedText}, relay.frame);
    bridge_.Close();
    guestId_ = 0;
    if (!relayConnection_.Send(wrapped_, error_))
        HostFail(error_);
}

// A null inviteCode leaves the published code as it is. Publish is called with the mutex held,
// here and in End.
void HostWorker::SetView(bool ready, const std::string* inviteCode) {
    std::lock_guard lock(host_.mutex_);
    host_.view_.ready = ready;
    if (inviteCode)
        host_.view_.inviteCode = *inviteCode;
    host_.Publish();
}

// The connections and the server are shut down before the mutex is taken, so readers of the view
// don't wait for that, and running turns false only once the server's Stop has returned.
void HostWorker::End() {
    bridge_.Close();
    relayConnection_.Close();
    host_.server_.Stop();
    Platform::ReleaseThreadStorage();
    std::lock_guard lock(host_.mutex_);
    host_.view_.running = false;
    host_.view_.ready = false;
    host_.view_.inviteCode.clear();
    host_.view_.error = error_;
    host_.Publish();
}

} // namespace Engine::Multiplayer
