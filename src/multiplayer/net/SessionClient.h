// The client half of the race session: every player of a two-player race, the host included, takes part
// through one client worker thread that owns a TCP connection to a race server (directly, or through the
// relay server's room named by an invite code), says hello, mirrors the server's snapshots and trap
// events, and sends the player's queued commands and heartbeats.
//
// The shared fields are guarded by the session's mutex (the race session owns it and hands it in); the
// main thread reads them only as copies (GetState, TakeState) and writes commands through PostCommand.
// The worker holds the mutex only while it applies one message, swaps out the command queue, or ends.
#pragma once

#include "multiplayer/net/Message.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SessionIdentity.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Engine::Multiplayer {

struct Session;

inline constexpr std::uint8_t NoPlayerSlot = 255;

// A copy of the client's public state. Only TakeState fills the two trap lists.
struct ClientView {
    // Raised with every change of the fields below (the trap lists aside); unique within the process, so
    // a view taken from one client never matches another client's or a restarted one's state.
    std::uint64_t revision = 0;
    bool connecting = false;
    bool connected = false;
    std::uint8_t slot = NoPlayerSlot;
    SessionSnapshot snapshot;
    std::uint64_t lastSnapshotMs = 0;
    std::string error;
    std::string notice;
    std::vector<TrapDelivery> deliveries;
    std::vector<TrapAcknowledgement> acknowledgements;
};

class SessionClient {
public:
    static constexpr std::size_t MaxQueuedCommands = 64;
    static constexpr std::size_t MaxWaitingTrapEvents = 128;

    // `mutex` is the session's: it guards every shared field below.
    explicit SessionClient(std::mutex& mutex);
    // Stops the worker and joins it.
    ~SessionClient();
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;

    // Asks the worker to end, joins it, and resets the shared state (slot 255, a default snapshot, no
    // error). Safe when no worker runs. From the worker's own thread it throws std::system_error
    // (resource deadlock would occur) instead of waiting for itself.
    void Stop();
    // While connected and fewer than 64 commands wait: stamps the snapshot's race id on the command,
    // queues it, clears the notice and returns true; otherwise false.
    bool PostCommand(ClientCommand command);
    void GetState(ClientView& view) const;
    // GetState only when the client's state is no longer the one `view` holds (its revision differs):
    // an unchanged state costs one atomic read, no lock and no copy. True when it copied.
    bool GetStateIfChanged(ClientView& view) const;
    // GetState, and the received trap lists moved out (left empty).
    void TakeState(ClientView& view);

private:
    friend bool JoinSession(Session& session, const ServerAddress& address, const SessionIdentity& identity,
                            std::string& error, std::string_view inviteCode);
    friend class ClientWorker;

    // Guarded by the session mutex: the public state (its trap lists are the received ones) and the
    // commands waiting for the worker.
    struct Shared {
        ClientView state;
        std::deque<ClientCommand> commands;
    };

    // With the session mutex held: gives the changed state a new revision and publishes it.
    void Publish();

    std::mutex& mutex_;
    Shared shared_;
    std::atomic<std::uint64_t> published_{0}; // shared_.state.revision, readable without the lock
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// Starts the session's client: stops the one that ran, checks the invite code (empty for a direct
// connection, else five letters or digits: "Invite code must contain five letters or digits") and the
// identity ("Invalid player name or course identity"), starts resolving the address and starts the
// worker. False with the reason in `error` (also the socket layer's "Invalid server address or port").
bool JoinSession(Session& session, const ServerAddress& address, const SessionIdentity& identity,
                 std::string& error, std::string_view inviteCode = {});

// A new state revision, never returned before in this process (thread safe).
std::uint64_t NextStateRevision();

// Joins a worker thread unless it is the calling thread (then std::system_error, resource deadlock would
// occur); the client and host stops share it.
void JoinWorker(std::thread& worker);

} // namespace Engine::Multiplayer
