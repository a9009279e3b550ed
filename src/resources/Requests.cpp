#include "resources/Requests.h"

#include "archive/ResourceKeys.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Engine::Resource::Requests {
namespace {

struct ResourceRequest {
    std::uint32_t key = 0;
    ResultSlot slot;
    Deserializer deserializer;
    bool cache = true;
    bool load = true;
};

struct Queue {
    std::array<ResourceRequest, Capacity> slots;
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::uint32_t count = 0;
    std::recursive_mutex lock;
    std::thread::id resolver;
    bool resolving = false;
    std::uint64_t clears = 0; // counts ClearLocked calls: a cleared queue's head is no longer ours
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

void ClearLocked(Queue& queue) {
    for (ResourceRequest& request : queue.slots) {
        request.slot = {};
        request.deserializer = nullptr;
        request.cache = true;
        request.load = true;
    }
    queue.head = queue.tail = queue.count = 0;
    ++queue.clears;
}

void ReportProgress(std::uint64_t done, std::uint64_t total) {
    const Core::LoadingScreen::ThreadLoadHooks& hooks = Core::LoadingScreen::ThreadHooks();
    if (hooks.rangedProgress)
        hooks.rangedProgress(done, total);
    if (hooks.pump)
        hooks.pump();
}

// The queue's lock is held only while the queue itself changes: a deserializer runs, and progress
// is reported, with the lock released, because both may hand the thread back to the streamer, and
// the thread that then runs may withdraw slots or queue requests of its own.
void ResolveQueued(Queue& queue, GameResourceLoader& loader) {
    std::uint64_t resolved = 0;
    // What failed to build in this resolution is not built again in it: a record that queues itself (or
    // a ring of records queueing each other) before failing would otherwise be rebuilt without end,
    // since a null result is not cached.
    std::vector<std::pair<std::uint32_t, DeserializerTag>> failed;
    for (;;) {
        std::uint32_t key = 0;
        Deserializer deserializer;
        bool cache = true;
        bool load = true;
        std::uint64_t clears = 0;
        {
            std::lock_guard guard(queue.lock);
            clears = queue.clears;
            if (queue.count == 0)
                return;
            ResourceRequest& request = queue.slots[queue.head];
            key = request.key;
            deserializer = std::move(request.deserializer);
            cache = request.cache;
            load = request.load;
        }
        const std::uint32_t identity = loader.ResolveKey(key);
        void* result = nullptr;
        if (const auto cached = loader.FindCached(identity); cached && cached->object) {
            // An object of another kind than the request's deserializer builds is not what the
            // request can use: the resource is unreadable for it. A request without a deserializer
            // cannot tell, and an object entered without a kind is its owner's word: both are taken.
            if (!deserializer || !cached->kind.Known() || cached->kind == DeserializerTag::Of(deserializer))
                result = cached->object;
            else
                Log::WarnFormatted(
                    "Resource 0x%08X: identity 0x%08X holds another kind of object; taken as unreadable", key,
                    identity);
        } else if (load) {
            if (!deserializer)
                throw std::invalid_argument("Resource request has no deserializer");
            const std::pair<std::uint32_t, DeserializerTag> attempt{identity,
                                                                    DeserializerTag::Of(deserializer)};
            if (std::find(failed.begin(), failed.end(), attempt) == failed.end()) {
                // The request stays at the head while its deserializer runs (CurrentKey reads it
                // there); what the deserializer queues joins the tail.
                result = deserializer(loader, identity);
                if (!result)
                    failed.push_back(attempt);
                else if (cache && identity != 0)
                    loader.Register(identity, result, attempt.second);
            }
        }
        std::uint64_t remaining = 0;
        {
            // The slot is read again: it may have been withdrawn while the deserializer ran.
            std::lock_guard guard(queue.lock);
            if (queue.clears != clears)
                return; // cleared while the deserializer ran: nothing of ours is left to finish
            ResourceRequest& done = queue.slots[queue.head];
            done.slot.Store(result);
            done.slot = {};
            done.deserializer = nullptr;
            queue.head = (queue.head + 1) % Capacity;
            --queue.count;
            remaining = queue.count;
        }
        ++resolved;
        ReportProgress(resolved, resolved + remaining);
    }
}

} // namespace

void Enqueue(std::uint32_t key, ResultSlot slot, Deserializer deserializer, std::uint16_t flags) {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    if (IsNoKey(key)) {
        slot.Store(nullptr);
        return;
    }
    if (queue.count >= Capacity) {
        if (!queue.resolving)
            ClearLocked(queue);
        throw std::length_error("Resource request queue capacity exceeded");
    }
    ResourceRequest& request = queue.slots[queue.tail];
    request.key = key;
    request.slot = slot;
    request.deserializer = std::move(deserializer);
    request.cache = (flags & 0x00FF) != 0;
    request.load = (flags & 0xFF00) != 0;
    queue.tail = (queue.tail + 1) % Capacity;
    ++queue.count;
}

void Resolve(GameResourceLoader& loader) {
    Queue& queue = TheQueue();
    {
        std::lock_guard guard(queue.lock);
        if (queue.resolving && queue.resolver == std::this_thread::get_id())
            throw std::logic_error("Recursive resource request resolution");
        // The queue is one for the whole program, and the resolving thread may be parked waiting for
        // this one's turn to end: waiting for it could never end. What this thread queued joins the
        // running resolution.
        if (queue.resolving)
            throw std::logic_error("Resource requests are being resolved on another thread");
        queue.resolving = true;
        queue.resolver = std::this_thread::get_id();
    }
    const auto finish = [&queue](bool failed) {
        std::lock_guard guard(queue.lock);
        if (failed)
            ClearLocked(queue);
        queue.resolving = false;
        queue.resolver = {};
    };
    try {
        ResolveQueued(queue, loader);
        References::BindPending(loader);
    } catch (...) {
        finish(true);
        throw;
    }
    finish(false);
}

void WithdrawSlots(const void* begin, const void* end) {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    const auto low = reinterpret_cast<std::uintptr_t>(begin);
    const auto high = reinterpret_cast<std::uintptr_t>(end);
    for (std::uint32_t i = 0, at = queue.head; i < queue.count; ++i, at = (at + 1) % Capacity) {
        ResultSlot& slot = queue.slots[at].slot;
        const auto target = reinterpret_cast<std::uintptr_t>(slot.target);
        if (slot.target && target >= low && target < high)
            slot = {};
    }
}

void Reset() {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    if (queue.resolving)
        throw std::logic_error("Cannot reset resource requests from a deserializer");
    ClearLocked(queue);
}

void Clear() {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    ClearLocked(queue);
}

std::uint32_t CurrentKey() {
    const Queue& queue = TheQueue();
    return queue.slots[queue.head].key;
}

std::uint32_t Count() {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    return queue.count;
}

bool IsResolving() {
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    return queue.resolving;
}

} // namespace Engine::Resource::Requests
