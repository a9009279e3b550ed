// The race session: the one record that exists while the two-player race mode uses the network. It holds
// the client part (the connection to a race server and its worker), the host part (the embedded race
// server and its worker) and the LAN discovery state. At most one exists; ActiveSession names it.
//
// Created, replaced and destroyed on the main thread only. Destruction ends discovery, then the host
// (joining its worker), then the client (joining its worker), so no worker outlives the record.
#pragma once

#include "multiplayer/net/LanDiscovery.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SessionClient.h"
#include "multiplayer/net/SessionHost.h"
#include "multiplayer/net/SessionIdentity.h"

#include <memory>
#include <mutex>
#include <string>

namespace Engine::Multiplayer {

struct Session {
    // Guards the client part's shared state; the host part has a mutex of its own.
    std::mutex mutex;
    SessionClient client{mutex};
    SessionHost host;
    LanDiscovery discovery;
};

// The active session; null when none exists.
Session* ActiveSession();
// Set while networking (net/Networking.h) runs for the race mode; whoever ends the mode shuts it down.
bool& NetworkingInitialized();

// True at once when a session exists. Otherwise starts networking (on failure logs "multiplayer: %s" and
// returns false), creates a session and makes it the active one.
bool CreateSession();
// Stores the new session, then destroys the previous one.
void SetActiveSession(std::unique_ptr<Session> session);
// Resets the race state and stops the session's discovery, host and client; the session stays idle.
void StopSession();
// Resets the race state, destroys the session and shuts networking down when this mode started it.
void EndMultiplayer();
// Hosts a race: LAN (0.0.0.0 port 27030, discovery on 27031), or through the relay server of the settings
// ("Global server address is not configured" when there is none). "Unable to initialize networking" when
// no session can be created; else what SessionHost::Start returns.
bool HostSession(bool useGlobalServer, const SessionIdentity& identity, std::string& error);
// The relay server of the settings; false with "Global server address is not configured" when the
// address is empty (the port is copied anyway).
bool GetGlobalServerAddress(ServerAddress& address, std::string& error);
// The active session's host view; all empty without a session.
HostView GetHostView();
// GetHostView only when the active session's host view is no longer the one `view` holds (a view of
// another session, or of none, differs too); true when `view` changed.
bool GetHostViewIfChanged(HostView& view);

// Tests: replaces the networking start and stop the session calls (null members restore the real ones);
// returns the previous setting.
struct NetworkingControl {
    bool (*initialize)(std::string& error) = nullptr;
    void (*shutdown)() = nullptr;
};
NetworkingControl SetNetworkingControlForTesting(NetworkingControl control);

} // namespace Engine::Multiplayer
