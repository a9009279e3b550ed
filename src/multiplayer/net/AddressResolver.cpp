/*
 * Turns host names into socket addresses through a queue served by one background thread.
 * StartResolution answers literals itself and queues other hosts; the thread looks them up and
 * delivers through Finish, and Poll or Wait read the result under the resolution's own mutex.
 * Every started thread has its own shared block, so a new one can run while a stopped one is still
 * caught in a lookup. Where both are held, the resolver's mutex is taken before the block's.
 */
#include "multiplayer/net/AddressResolver.h"

#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/NetworkErrors.h"

#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>

namespace Engine::Multiplayer {
namespace {

// The slice a bounded wait sleeps in between looks at the race clock.
constexpr std::uint64_t WaitSliceMs = 5;

// The weak reference lets an owner cancel by dropping its resolution. The lookup is picked when
// the request is made, not when the thread gets to it.
struct LookupRequest {
    std::weak_ptr<Resolution> resolution;
    std::string host;
    std::uint16_t port = 0;
    AddressLookup lookup;
};

// What the resolver thread shares with its starter; the thread keeps it alive, so that a thread left in
// a lookup by a stop still finds it when the lookup returns.
struct ResolverShared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<LookupRequest> queue;
    bool stop = false;
    bool inLookup = false;
};

// The reference binds to the copy that std::thread stores, which keeps the block alive until this
// function returns.
void RunResolver(const std::shared_ptr<ResolverShared>& shared) {
    for (;;) {
        LookupRequest request;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stop || !shared->queue.empty(); });
            // Tested before the queue, so a stopped thread takes no further request even when some
            // are waiting.
            if (shared->stop)
                return;
            request = std::move(shared->queue.front());
            shared->queue.pop_front();
            if (request.resolution.expired())
                continue;
            // Set under the lock that StopResolverThread also takes: either the stop comes first
            // and no lookup begins, or it sees this flag and detaches the thread.
            shared->inLookup = true;
        }
        // Runs unlocked, so a slow name server holds up neither new requests nor a stop.
        LookupResult result = request.lookup(request.host, request.port);
        {
            std::lock_guard lock(shared->mutex);
            shared->inLookup = false;
        }
        // This also happens after a stop: an owner that still holds the resolution gets the
        // answer, and the next turn of the loop ends the thread.
        if (const std::shared_ptr<Resolution> resolution = request.resolution.lock())
            resolution->Finish(std::move(result));
    }
}

// The running resolver thread, if any.
struct ResolverThread {
    std::mutex mutex;
    std::shared_ptr<ResolverShared> shared;
    std::thread thread;
};

ResolverThread& Resolver() {
    static ResolverThread resolver;
    return resolver;
}

// With the resolver's mutex held.
bool StartLocked(ResolverThread& resolver, std::string& error) {
    if (resolver.shared)
        return true;
    auto shared = std::make_shared<ResolverShared>();
    try {
        resolver.thread = std::thread(RunResolver, shared);
    } catch (const std::system_error& failure) {
        error = failure.code().message();
        return false;
    }
    // A set pointer marks a running thread, so it is stored only once the thread exists; after a
    // failed start the next call tries again.
    resolver.shared = std::move(shared);
    return true;
}

LookupResult FailedLookup(int code) {
    LookupResult result;
    result.error = ErrnoText(code);
    return result;
}

} // namespace

Resolution::State Resolution::Poll(std::vector<SocketAddress>& addresses, std::string& error) const {
    std::lock_guard lock(mutex_);
    if (state_ == State::Resolved)
        addresses = result_.addresses;
    else if (state_ == State::Failed)
        error = result_.error;
    return state_;
}

Resolution::State Resolution::Wait(std::uint64_t maxMs, std::vector<SocketAddress>& addresses,
                                   std::string& error) const {
    const std::uint64_t deadline = NowMs() + maxMs;
    {
        std::unique_lock lock(mutex_);
        // The turn count bounds the wait even if the race clock stands still: 1000 ms allows
        // slices 0 to 200, so 201 waits of up to 5 ms.
        for (std::uint64_t slice = 0; slice <= maxMs / WaitSliceMs && state_ == State::Pending; ++slice) {
            if (NowMs() >= deadline)
                break;
            done_.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
        }
        if (state_ == State::Pending) {
            // Only this call reports a failure. state_ stays Pending, and a later Poll can still
            // find the answer.
            error = ResolverErrorText(EAI_AGAIN, 0);
            return State::Failed;
        }
    }
    // Poll locks the mutex itself, so the lock above has to be released first.
    return Poll(addresses, error);
}

void Resolution::Finish(LookupResult result) {
    {
        std::lock_guard lock(mutex_);
        // The first result stands and later ones are ignored, so a settled state never changes.
        if (state_ != State::Pending)
            return;
        state_ = result.addresses.empty() ? State::Failed : State::Resolved;
        result_ = std::move(result);
        if (state_ == State::Failed && result_.error.empty())
            result_.error = ResolverErrorText(EAI_NONAME, 0);
    }
    done_.notify_all();
}

std::shared_ptr<Resolution> StartResolution(const std::string& host, std::uint16_t port) {
    auto resolution = std::make_shared<Resolution>();
    if (const std::optional<SocketAddress> literal = ParseAddressLiteral(host, port)) {
        resolution->Finish(LookupResult{{*literal}, {}});
        return resolution;
    }
    LookupRequest request{resolution, host, port, CurrentNetworkHooks().lookup};
    ResolverThread& resolver = Resolver();
    // Held from the start check to the push; otherwise a stop in between could take the block away
    // and leave the request in a queue that no thread serves.
    std::lock_guard lock(resolver.mutex);
    std::string error;
    if (!StartLocked(resolver, error)) {
        resolution->Finish(LookupResult{{}, error});
        return resolution;
    }
    {
        std::lock_guard queueLock(resolver.shared->mutex);
        resolver.shared->queue.push_back(std::move(request));
    }
    resolver.shared->wake.notify_one();
    return resolution;
}

bool ResolveFirstAddress(const std::string& host, std::uint16_t port, SocketAddress& address,
                         std::string& error) {
    if (const std::optional<SocketAddress> literal = ParseAddressLiteral(host, port)) {
        address = *literal;
        return true;
    }
    std::vector<SocketAddress> addresses;
    if (StartResolution(host, port)->Wait(MaxResolveWaitMs, addresses, error) != Resolution::State::Resolved)
        return false;
    // Finish sets Resolved only for a non-empty list, so front() is valid here.
    address = addresses.front();
    return true;
}

bool StartResolverThread(std::string& error) {
    ResolverThread& resolver = Resolver();
    std::lock_guard lock(resolver.mutex);
    return StartLocked(resolver, error);
}

void StopResolverThread() {
    std::shared_ptr<ResolverShared> shared;
    std::thread thread;
    {
        ResolverThread& resolver = Resolver();
        std::lock_guard lock(resolver.mutex);
        // With the pointer moved out, the resolver counts as not running, and a StartResolution
        // from here on starts a fresh thread with its own block.
        shared = std::move(resolver.shared);
        thread = std::move(resolver.thread);
    }
    if (!shared)
        return;
    std::deque<LookupRequest> abandoned;
    bool inLookup = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->stop = true;
        inLookup = shared->inLookup;
        abandoned.swap(shared->queue);
    }
    shared->wake.notify_all();
    for (LookupRequest& request : abandoned)
        if (const std::shared_ptr<Resolution> resolution = request.resolution.lock())
            resolution->Finish(FailedLookup(ECANCELED));
    // A thread in a lookup ends when the lookup returns; nobody waits for it.
    if (inLookup)
        thread.detach();
    else
        thread.join();
}

} // namespace Engine::Multiplayer
