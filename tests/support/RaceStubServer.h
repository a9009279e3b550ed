// A scripted far end for the race session's workers on the loopback: it listens on 127.0.0.1 (port 0),
// takes one connection, and lets a test read what the worker sent and send it chosen messages, standing
// in for a race server or for the relay server. Every wait is bounded.
#pragma once

#include "multiplayer/net/Listener.h"
#include "multiplayer/net/Message.h"
#include "multiplayer/net/StreamConnection.h"
#include "support/RacePeer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class RaceStubServer {
public:
    RaceStubServer();

    std::uint16_t Port() const { return listener_.Port(); }
    Engine::Multiplayer::ServerAddress Address() const { return {"127.0.0.1", Port()}; }

    // Waits up to 2 s for the worker's connection.
    bool Accept();
    // Pumps the connection (sending what is queued, reading what arrived) for about `ms` milliseconds.
    void Pump(int ms = 10);
    // Pumps until a message of type T arrived, at most 2 s; the message, or nothing.
    template <class T> const T* WaitFor() {
        const std::size_t type = Engine::Multiplayer::MessageTypeOf<T> - 1u;
        const bool found = PumpUntil([&] {
            for (const Engine::Multiplayer::Message& message : received_)
                if (message.index() == type)
                    return true;
            return false;
        });
        if (!found)
            return nullptr;
        for (const Engine::Multiplayer::Message& message : received_)
            if (const T* typed = std::get_if<T>(&message))
                return typed;
        return nullptr;
    }
    // Pumps until `done` holds, at most 2 s.
    bool PumpUntil(const std::function<bool()>& done);
    // Queues the message and pumps it out.
    bool Send(const Engine::Multiplayer::Message& message);

    template <class T> std::vector<T> ReceivedOf() const { return MessagesOf<T>(received_); }
    const std::vector<Engine::Multiplayer::Message>& Received() const { return received_; }
    void ClearReceived() { received_.clear(); }
    // The worker closed the connection (or it failed).
    bool Closed() const { return closed_; }
    void Close() { connection_.Close(); }

private:
    Engine::Multiplayer::Listener listener_;
    Engine::Multiplayer::StreamConnection connection_;
    std::vector<Engine::Multiplayer::Message> received_;
    bool closed_ = false;
};

// Polls `done` every millisecond for at most `ms` milliseconds of real time.
bool WaitUntil(const std::function<bool()>& done, int ms = 2000);

} // namespace Karnwick::Testing
