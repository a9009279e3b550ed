/*
 * Keeps the single session in a static slot and ties the start and stop of networking to it.
 * HostSession stops what runs, settles the relay address, makes sure a session exists and then
 * starts its host part. EndMultiplayer goes the other way, the session before networking. Both
 * reset the race state before they touch the session.
 */
#include "multiplayer/Session.h"

#include "core/Log.h"
#include "multiplayer/GlobalServer.h"
#include "multiplayer/Race.h"
#include "multiplayer/net/HostConfig.h"
#include "multiplayer/net/Networking.h"

#include <optional>
#include <utility>

namespace Engine::Multiplayer {
namespace {

std::unique_ptr<Session>& ActiveSessionSlot() {
    static std::unique_ptr<Session> session;
    return session;
}

NetworkingControl& Control() {
    static NetworkingControl control;
    return control;
}

bool StartNetworking(std::string& error) {
    const NetworkingControl& control = Control();
    return control.initialize ? control.initialize(error) : InitializeNetworking(error);
}

void StopNetworking() {
    const NetworkingControl& control = Control();
    if (control.shutdown)
        control.shutdown();
    else
        ShutdownNetworking();
}

} // namespace

Session* ActiveSession() {
    return ActiveSessionSlot().get();
}

bool& NetworkingInitialized() {
    static bool initialized = false;
    return initialized;
}

NetworkingControl SetNetworkingControlForTesting(NetworkingControl control) {
    return std::exchange(Control(), control);
}

bool CreateSession() {
    if (ActiveSession())
        return true;
    std::string error;
    if (!StartNetworking(error)) {
        Log::ErrorFormatted("multiplayer: %s", error.c_str());
        return false;
    }
    NetworkingInitialized() = true;
    SetActiveSession(std::make_unique<Session>());
    return true;
}

void SetActiveSession(std::unique_ptr<Session> session) {
    // The slot already names the new session while the old one's destructor joins its workers, so
    // ActiveSession never hands out a record that is being destroyed here.
    std::unique_ptr<Session> previous = std::exchange(ActiveSessionSlot(), std::move(session));
    previous.reset();
}

void StopSession() {
    ResetRaceState();
    if (Session* session = ActiveSession()) {
        session->discovery.Stop();
        session->host.Stop();
        session->client.Stop();
    }
}

void EndMultiplayer() {
    ResetRaceState();
    // The session must go first: its workers are joined in its destructor and may use networking
    // until then.
    SetActiveSession(nullptr);
    if (NetworkingInitialized()) {
        StopNetworking();
        NetworkingInitialized() = false;
    }
}

bool HostSession(bool useGlobalServer, const SessionIdentity& identity, std::string& error) {
    StopSession();
    std::optional<ServerAddress> relay;
    if (useGlobalServer) {
        ServerAddress address;
        // Checked before CreateSession, so a missing address starts no networking; a session that
        // was running has been stopped by now all the same.
        if (!GetGlobalServerAddress(address, error))
            return false;
        relay = std::move(address);
    }
    const HostConfig config;
    if (!CreateSession()) {
        // The caller gets this general text; the detailed one was only logged by CreateSession.
        error = "Unable to initialize networking";
        return false;
    }
    Session& session = *ActiveSession();
    return session.host.Start(session, identity, config, relay, error);
}

bool GetGlobalServerAddress(ServerAddress& address, std::string& error) {
    address.host = GlobalServerAddress();
    address.port = GlobalServerPort();
    if (address.host.empty()) {
        error = "Global server address is not configured";
        return false;
    }
    return true;
}

HostView GetHostView() {
    HostView view;
    if (const Session* session = ActiveSession())
        session->host.GetState(view);
    return view;
}

bool GetHostViewIfChanged(HostView& view) {
    if (const Session* session = ActiveSession())
        return session->host.GetStateIfChanged(view);
    // Without a session, a view at revision 0 counts as empty already and is left alone. One at
    // revision 7, say, is replaced by an empty view and reported as changed.
    if (view.revision == 0)
        return false;
    view = HostView{};
    return true;
}

} // namespace Engine::Multiplayer
