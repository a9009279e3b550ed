// The host worker's thread body. Each pass (every 5 ms): read the stop flag, tick the server, and check
// the host's own client (an ended client ends the host with its text, or "Host disconnected"). In a LAN
// game ready follows that client. Through the relay server it pumps the relay connection for at most 64
// messages, asks for a room once its client is connected, takes the invite code, the guests that come
// and go and their relayed frames, times out ("Global server connection timed out": no room within
// 5000 ms, or 10000 ms of silence), sends a heartbeat a second, and forwards up to 64 of the server's
// messages to the guest. A guest whose relayed frame cannot be taken is dropped as the server drops one;
// every other failure ends the worker, and the server stops with it.
#pragma once

#include "multiplayer/net/Message.h"
#include "multiplayer/net/ServerAddress.h"
#include "multiplayer/net/SessionClient.h"
#include "multiplayer/net/StreamConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

class SessionHost;

class HostWorker {
public:
    static constexpr std::size_t MaxMessagesPerPass = 64;
    static constexpr std::uint64_t RoomTimeoutMs = 5000;
    static constexpr std::uint64_t SilenceTimeoutMs = 10000;
    static constexpr std::uint64_t HeartbeatIntervalMs = 1000;
    static constexpr int PassMs = 5;

    HostWorker(SessionHost& host, std::optional<ServerAddress> relay);

    void Run();

private:
    bool Pass();
    bool PassRelay(std::uint64_t now);
    void HandleRelay(const Message& message);
    void BridgeGuest();
    // Tells the guest "Host game connection closed" through the relay server, closes the bridge and
    // forgets the guest; hosting goes on.
    void DropGuest();
    void SetView(bool ready, const std::string* inviteCode);
    void End();

    SessionHost& host_;
    std::optional<ServerAddress> relay_;
    StreamConnection relayConnection_;
    StreamConnection bridge_;
    bool roomRequested_ = false;
    bool roomCreated_ = false;
    std::uint64_t guestId_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t lastRelayMessage_ = 0;
    std::uint64_t lastHeartbeat_ = 0;
    bool heartbeatSent_ = false;
    bool lastReady_ = false;
    std::string error_;
    std::string scratchError_;
    ClientView client_;
    std::vector<Message> inbox_;
    std::vector<Message> bridgeInbox_;
    Message unwrapped_;
    Message wrapped_; // a RelayData whose frame buffer is reused
};

} // namespace Engine::Multiplayer
