// The client worker's thread body. Each pass (every 5 ms): read the stop flag, pump the connection for at
// most 64 messages, send the first message once connected (the Hello, or the RoomJoin with the invite
// code through the relay server), apply what arrived, check the time-outs (no snapshot within 5000 ms of
// the start, or 10000 ms without any message: "Server connection timed out"), and once the server gave a
// slot send the queued commands and a heartbeat a second. Every failure ends the worker with a text;
// nothing is retried. At its end the connection is closed and the shared flags cleared.
#pragma once

#include "multiplayer/net/Message.h"
#include "multiplayer/net/RelayedSender.h"
#include "multiplayer/net/SessionIdentity.h"
#include "multiplayer/net/StreamConnection.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

class SessionClient;

class ClientWorker {
public:
    static constexpr std::size_t MaxMessagesPerPass = 64;
    static constexpr std::uint64_t SnapshotTimeoutMs = 5000;
    static constexpr std::uint64_t SilenceTimeoutMs = 10000;
    static constexpr std::uint64_t HeartbeatIntervalMs = 1000;
    static constexpr int PassMs = 5;

    // inviteCode: the normalised code in relay mode, empty for a direct connection.
    ClientWorker(SessionClient& client, StreamConnection connection, SessionIdentity identity,
                 std::string inviteCode);

    // The thread body: runs until the stop flag, a failure or a closing notice, then ends.
    void Run();

private:
    // One pass; false when the worker ends.
    bool Pass();
    void Handle(const Message& message, std::uint64_t now);
    void HandleFromServer(const Message& message, std::uint64_t now);
    bool SendCommandsAndHeartbeat(std::uint64_t now);
    void End();

    SessionClient& client_;
    StreamConnection connection_;
    RelayedSender sender_;
    SessionIdentity identity_;
    std::string inviteCode_;
    bool relayMode_ = false;
    std::uint8_t slot_;
    bool firstSent_ = false;
    bool snapshotAccepted_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t lastReceived_ = 0;
    std::uint64_t lastHeartbeat_ = 0;
    bool heartbeatSent_ = false;
    std::string error_;
    std::string pumpError_;
    std::vector<Message> inbox_;
    Message unwrapped_;
    std::deque<ClientCommand> outgoing_;
};

} // namespace Engine::Multiplayer
