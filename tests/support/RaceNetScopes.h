// Scopes of the race network's tests: the race clock held at a value every thread reads (NowMs), and the
// socket layer's system hooks replaced (resolver, interface list, port random); both put back at the end.
#pragma once

#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/NetworkHooks.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class RaceClockScope {
public:
    explicit RaceClockScope(std::uint64_t start = 1000000) : now_(start) {
        Engine::Multiplayer::SetNowMsForTesting(start);
    }
    ~RaceClockScope() { Engine::Multiplayer::SetNowMsForTesting(std::nullopt); }
    RaceClockScope(const RaceClockScope&) = delete;
    RaceClockScope& operator=(const RaceClockScope&) = delete;

    std::uint64_t Now() const { return now_.load(); }
    void Set(std::uint64_t now) {
        now_.store(now);
        Engine::Multiplayer::SetNowMsForTesting(now);
    }
    void Advance(std::uint64_t ms) { Set(now_.load() + ms); }

private:
    std::atomic<std::uint64_t> now_;
};

class NetworkHooksScope {
public:
    explicit NetworkHooksScope(Engine::Multiplayer::NetworkHooks hooks)
        : previous_(Engine::Multiplayer::SetNetworkHooksForTesting(std::move(hooks))) {}
    ~NetworkHooksScope() { Engine::Multiplayer::SetNetworkHooksForTesting(std::move(previous_)); }
    NetworkHooksScope(const NetworkHooksScope&) = delete;
    NetworkHooksScope& operator=(const NetworkHooksScope&) = delete;

private:
    Engine::Multiplayer::NetworkHooks previous_;
};

// Hooks whose interface list is the loopback alone (127.0.0.1/8).
inline Engine::Multiplayer::NetworkHooks LoopbackInterfaceHooks() {
    Engine::Multiplayer::NetworkHooks hooks;
    hooks.interfaces = [] { return std::vector<Engine::Multiplayer::InterfaceAddress>{{0x7F000001, 0xFF000000}}; };
    return hooks;
}

} // namespace Karnwick::Testing
