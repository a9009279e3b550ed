/*
 * Plays one far end without a thread of its own: messages are read only while a test is inside
 * Pump, which PumpUntil and Send also call. Accept has to succeed before anything can flow.
 */
#include "support/RaceStubServer.h"

#include <chrono>
#include <thread>

namespace Karnwick::Testing {
namespace {

constexpr int StubWaitMs = 2000;

void PauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Asks once more after the last pause, so even with ms at 0 the condition is tried once.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; ++waited) {
        if (done())
            return true;
        PauseMs(1);
    }
    return done();
}

RaceStubServer::RaceStubServer() {
    std::string error;
    listener_.Listen({"127.0.0.1", 0}, error);
}

bool RaceStubServer::Accept() {
    std::string error;
    return WaitUntil([&] { return listener_.Accept(connection_, error); }, StubWaitMs);
}

void RaceStubServer::Pump(int ms) {
    for (int round = 0; round < ms; ++round) {
        std::string error;
        // After a failed pump closed_ stays set, and the remaining rounds only pause.
        if (!closed_ && connection_.IsConnected() && !connection_.Pump(received_, error, 64))
            closed_ = true;
        PauseMs(1);
    }
}

bool RaceStubServer::PumpUntil(const std::function<bool()>& done) {
    for (int round = 0; round < StubWaitMs; ++round) {
        if (done())
            return true;
        Pump(1);
    }
    return done();
}

bool RaceStubServer::Send(const Engine::Multiplayer::Message& message) {
    std::string error;
    if (!connection_.Send(message, error))
        return false;
    // True means that the message was queued and pumped once, not that the worker has read it.
    Pump(1);
    return true;
}

} // namespace Karnwick::Testing
