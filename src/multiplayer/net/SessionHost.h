// The host half of the race session: the race server that the hosting player's program runs, the host's
// own client joined to it over the loopback, and the host worker thread that ticks the server every 5 ms,
// watches that client and, for a game through the relay server, keeps the relay connection: it asks for
// a room, shows its invite code, and bridges the room's one guest to the server over a second loopback
// connection.
//
// The host mutex guards the view only (running, ready, invite code, error); the server belongs to the
// worker while it runs and to Start and Stop otherwise. The session mutex and this one are never held
// together.
#pragma once

#include "multiplayer/net/HostConfig.h"
#include "multiplayer/net/Server.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SessionIdentity.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Engine::Multiplayer {

struct Session;

// A copy of the host's public state for the menus.
struct HostView {
    bool running = false;
    // LAN game: the host's own client is connected; relay game: the room exists.
    bool ready = false;
    std::string inviteCode; // the room's code; empty in a LAN game
    std::string error;      // why the worker ended; empty after a stop
    // Raised with every change of the fields above; unique within the process (NextStateRevision).
    std::uint64_t revision = 0;
};

class SessionHost {
public:
    explicit SessionHost(RouteSeedSource seeds = {});
    // Stops the worker, the host's own client and the server.
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // Stops what ran (host and the session's client), configures the server (named after the player; a
    // relay game listens on 127.0.0.1, any free port, without discovery), joins the host's own client to
    // it and starts the worker. False with the server's or the join's text, nothing left running.
    bool Start(Session& session, const SessionIdentity& identity, const HostConfig& config,
               const std::optional<ServerAddress>& relay, std::string& error);
    // Asks the worker to end and joins it, then stops the host's own client and the server, and empties
    // the view. From the worker's own thread it throws std::system_error (resource deadlock would occur).
    void Stop();
    void GetState(HostView& view) const;
    // GetState only when the host's state is no longer the one `view` holds (one atomic read when it is);
    // true when it copied.
    bool GetStateIfChanged(HostView& view) const;

    // The ports the server listens on for guests and for discovery probes since the last start; 0 when
    // none.
    std::uint16_t ServerPort() const { return serverPort_; }
    std::uint16_t DiscoveryPort() const { return discoveryPort_; }

private:
    friend class HostWorker;

    // With mutex_ held: gives the changed view a new revision and publishes it.
    void Publish();

    mutable std::mutex mutex_;
    HostView view_;                             // guarded by mutex_
    std::atomic<std::uint64_t> published_{0}; // view_.revision, readable without the lock
    Server server_;
    Session* session_ = nullptr;
    std::uint16_t serverPort_ = 0;
    std::uint16_t discoveryPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace Engine::Multiplayer
