/*
 * Starts and stops a hosted race: a server, the session's own client joined to it, and a worker
 * thread. Start brings them up in that order, and Stop joins the worker before it touches the
 * client and server, because the worker uses the server without a lock. Menus read a copied view
 * whose revision tells them whether to copy again.
 */
#include "multiplayer/net/SessionHost.h"

#include "multiplayer/Session.h"
#include "multiplayer/net/HostWorker.h"

#include <memory>
#include <utility>

namespace Engine::Multiplayer {

SessionHost::SessionHost(RouteSeedSource seeds) : server_(std::move(seeds)) {}

SessionHost::~SessionHost() {
    Stop();
}

bool SessionHost::Start(Session& session, const SessionIdentity& identity, const HostConfig& config,
                        const std::optional<ServerAddress>& relay, std::string& error) {
    Stop();
    session.client.Stop();
    error.clear();
    HostConfig serverConfig = config;
    serverConfig.sessionName = identity.playerName;
    if (relay) {
        // Through the relay server only the bridge on this machine reaches the server.
        serverConfig.bindAddress = "127.0.0.1";
        serverConfig.gamePort = 0;
        serverConfig.discoveryEnabled = false;
    }
    if (!server_.Configure(serverConfig, error))
        return false;
    // With port 0 the real port is known only after Configure, and the join below needs it.
    serverPort_ = server_.ListenPort();
    discoveryPort_ = server_.DiscoveryPort();
    session_ = &session;
    if (!JoinSession(session, ServerAddress{"127.0.0.1", serverPort_}, identity, error)) {
        server_.Stop();
        session_ = nullptr;
        serverPort_ = 0;
        discoveryPort_ = 0;
        return false;
    }
    try {
        {
            // The view is published before the thread exists, so this reset can't overwrite what
            // the worker reports.
            std::lock_guard lock(mutex_);
            view_ = HostView{};
            view_.running = true;
            Publish();
        }
        // The Stop call at the top left this flag true; a worker started before the reset could
        // end at once.
        stop_.store(false);
        auto worker = std::make_unique<HostWorker>(*this, relay);
        worker_ = std::thread([worker = std::move(worker)] { worker->Run(); });
    } catch (const std::exception& failure) {
        error = failure.what();
        Stop();
        return false;
    }
    return true;
}

void SessionHost::Stop() {
    stop_.store(true);
    JoinWorker(worker_);
    if (session_) {
        session_->client.Stop();
        session_ = nullptr;
    }
    server_.Stop();
    serverPort_ = 0;
    discoveryPort_ = 0;
    std::lock_guard lock(mutex_);
    view_ = HostView{};
    Publish();
}

void SessionHost::GetState(HostView& view) const {
    std::lock_guard lock(mutex_);
    view = view_;
}

bool SessionHost::GetStateIfChanged(HostView& view) const {
    if (published_.load(std::memory_order_acquire) == view.revision)
        return false;
    // The worker may publish again after the check; the copy then holds the newer fields with
    // their own revision.
    GetState(view);
    return true;
}

void SessionHost::Publish() {
    view_.revision = NextStateRevision();
    published_.store(view_.revision, std::memory_order_release);
}

} // namespace Engine::Multiplayer
