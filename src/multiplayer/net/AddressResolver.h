// Host names are resolved on one resolver thread, so that no socket owner ever waits on a name server:
// an owner starts a resolution and polls it, or waits for it a bounded time. IPv4 and IPv6 literals are
// answered at once without the thread. An owner that drops its resolution abandons it: the thread skips
// it, or throws its answer away when it was already asking. Stopping the thread never waits for a lookup
// in progress: a thread caught in one is left to end on its own.
#pragma once

#include "multiplayer/net/NetworkHooks.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

class Resolution {
public:
    enum class State { Pending, Resolved, Failed };

    // The state; once resolved the addresses, once failed the resolver's error text.
    State Poll(std::vector<SocketAddress>& addresses, std::string& error) const;
    // Waits until the answer arrives or maxMs of the race clock (and at most as long in real time) have
    // passed, then polls. A resolution still pending then fails with the resolver's time-out text.
    State Wait(std::uint64_t maxMs, std::vector<SocketAddress>& addresses, std::string& error) const;

    // The resolver's side.
    void Finish(LookupResult result);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    State state_ = State::Pending;
    LookupResult result_;
};

// Starts resolving host and port with the installed lookup; a literal is resolved at once. Starts the
// resolver thread when it does not run; when it cannot, the resolution has failed with the system's text.
std::shared_ptr<Resolution> StartResolution(const std::string& host, std::uint16_t port);

// The longest a socket waits for the resolver where it waits at all (listening, opening a datagram
// socket, sending a datagram to a host name).
inline constexpr std::uint64_t MaxResolveWaitMs = 1000;
// Resolves host and port, waiting at most 1000 ms: the first address, or false with the resolver's text.
bool ResolveFirstAddress(const std::string& host, std::uint16_t port, SocketAddress& address,
                         std::string& error);

// Starts the resolver thread unless it runs; false with the system's text when it cannot be started.
bool StartResolverThread(std::string& error);
// Stops the resolver thread: queued resolutions fail, a lookup in progress is abandoned.
void StopResolverThread();

} // namespace Engine::Multiplayer
