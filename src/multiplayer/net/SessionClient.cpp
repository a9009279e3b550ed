/*
 * Starts and stops a client's worker thread and passes state between it and the caller.
 * JoinSession checks its input, then hands a resolving connection to a new ClientWorker; commands
 * go in through PostCommand and copies of the state come out through the GetState family. Changes
 * to the public state are made under the mutex and followed by Publish, whose revision lets a
 * reader skip unchanged state without locking.
 */
#include "multiplayer/net/SessionClient.h"

#include "multiplayer/RaceRecords.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/ClientWorker.h"
#include "multiplayer/net/ProtocolStrings.h"

#include <memory>
#include <system_error>
#include <utility>

namespace Engine::Multiplayer {

// fetch_add returns the old value, so the first revision is 1 and 0 stays free for a fresh
// ClientView, which therefore counts as changed. Relaxed order is enough, since only uniqueness
// matters here.
std::uint64_t NextStateRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SessionClient::SessionClient(std::mutex& mutex) : mutex_(mutex) {
    std::lock_guard lock(mutex_);
    Publish();
}

void SessionClient::Publish() {
    shared_.state.revision = NextStateRevision();
    published_.store(shared_.state.revision, std::memory_order_release);
}

SessionClient::~SessionClient() {
    Stop();
}

void JoinWorker(std::thread& worker) {
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    worker.join();
}

// The mutex is taken only after the join: the worker locks it too, so joining with it held could
// hang both threads. With the worker gone, it cannot write over the reset state.
void SessionClient::Stop() {
    stop_.store(true);
    JoinWorker(worker_);
    std::lock_guard lock(mutex_);
    shared_ = Shared{};
    Publish();
}

bool SessionClient::PostCommand(ClientCommand command) {
    std::lock_guard lock(mutex_);
    if (!shared_.state.connected || shared_.commands.size() >= MaxQueuedCommands)
        return false;
    command.raceId = shared_.state.snapshot.raceId;
    shared_.commands.push_back(std::move(command));
    if (!shared_.state.notice.empty()) {
        shared_.state.notice.clear();
        Publish();
    }
    return true;
}

void SessionClient::GetState(ClientView& view) const {
    std::lock_guard lock(mutex_);
    view.revision = shared_.state.revision;
    view.connecting = shared_.state.connecting;
    view.connected = shared_.state.connected;
    view.slot = shared_.state.slot;
    view.snapshot = shared_.state.snapshot;
    view.lastSnapshotMs = shared_.state.lastSnapshotMs;
    view.error = shared_.state.error;
    view.notice = shared_.state.notice;
    view.deliveries.clear();
    view.acknowledgements.clear();
}

bool SessionClient::GetStateIfChanged(ClientView& view) const {
    // If the state changes again between this read and the lock, GetState copies the newer state
    // together with its own revision.
    if (published_.load(std::memory_order_acquire) == view.revision)
        return false;
    GetState(view);
    return true;
}

void SessionClient::TakeState(ClientView& view) {
    GetState(view);
    // Locked only now because GetState takes the same mutex, which one thread cannot lock twice.
    std::lock_guard lock(mutex_);
    // Swapped with the view's emptied lists, so that both keep their storage from frame to frame.
    view.deliveries.swap(shared_.state.deliveries);
    view.acknowledgements.swap(shared_.state.acknowledgements);
}

bool JoinSession(Session& session, const ServerAddress& address, const SessionIdentity& identity,
                 std::string& error, std::string_view inviteCode) {
    SessionClient& client = session.client;
    client.Stop();
    error.clear();
    std::string code;
    if (!inviteCode.empty()) {
        std::optional<std::string> normalized = NormalizeInviteCode(inviteCode);
        if (!normalized) {
            error = "Invite code must contain five letters or digits";
            return false;
        }
        code = std::move(*normalized);
    }
    if (!IsProtocolString(identity.playerName, MaxPlayerNameLength) ||
        !IsProtocolString(identity.contentId, MaxContentIdLength) || identity.contentRevision == 0) {
        error = "Invalid player name or course identity";
        return false;
    }
    StreamConnection connection;
    if (!connection.Resolve(address, error))
        return false;
    try {
        {
            std::lock_guard lock(client.mutex_);
            // Set before the thread starts, so that it cannot overwrite what the worker reports.
            client.shared_.state.connecting = true;
            client.Publish();
        }
        // Stop left the flag set, so it has to be cleared before the new worker starts.
        client.stop_.store(false);
        auto worker = std::make_unique<ClientWorker>(client, std::move(connection), identity, std::move(code));
        client.worker_ = std::thread([worker = std::move(worker)] { worker->Run(); });
    } catch (const std::exception& failure) {
        // std::thread throws when no thread can be started; `connecting` is then taken back, or
        // views would show an attempt that nothing is making.
        error = failure.what();
        std::lock_guard lock(client.mutex_);
        client.shared_.state.connecting = false;
        client.shared_.state.error = error;
        client.Publish();
        return false;
    }
    return true;
}

} // namespace Engine::Multiplayer
