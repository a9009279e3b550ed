#include "resources/Requests.h"

#include "archive/ResourceKeys.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>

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
    bool resolving = false;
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
}

void ReportProgress(std::uint64_t done, std::uint64_t total) {
    const Core::LoadingScreen::ThreadLoadHooks& hooks = Core::LoadingScreen::ThreadHooks();
    if (hooks.rangedProgress)
        hooks.rangedProgress(done, total);
    if (hooks.pump)
        hooks.pump();
}

void ResolveQueued(Queue& queue, GameResourceLoader& loader) {
    std::uint64_t resolved = 0;
    while (queue.count > 0) {
        ResourceRequest& request = queue.slots[queue.head];
        const std::uint32_t identity = loader.ResolveKey(request.key);
        void* result = nullptr;
        if (const auto cached = loader.FindCached(identity); cached && cached->object) {
            // An object of another kind than the request's deserializer builds is not what the
            // request can use: the resource is unreadable for it. A request without a deserializer
            // cannot tell, and an object entered without a kind is its owner's word: both are taken.
            if (!request.deserializer || !cached->kind.Known() ||
                cached->kind == DeserializerTag::Of(request.deserializer))
                result = cached->object;
            else
                Log::WarnFormatted(
                    "Resource 0x%08X: identity 0x%08X holds another kind of object; taken as unreadable",
                    request.key, identity);
        } else if (request.load) {
            if (!request.deserializer)
                throw std::invalid_argument("Resource request has no deserializer");
            // The request stays at the head while its deserializer runs (CurrentKey reads it there);
            // what the deserializer queues joins the tail.
            result = request.deserializer(loader, identity);
            if (request.cache && result && identity != 0)
                loader.Register(identity, result, DeserializerTag::Of(request.deserializer));
        }
        ResourceRequest& done = queue.slots[queue.head];
        done.slot.Store(result);
        done.slot = {};
        done.deserializer = nullptr;
        queue.head = (queue.head + 1) % Capacity;
        --queue.count;
        ++resolved;
        ReportProgress(resolved, resolved + queue.count);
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
    std::lock_guard guard(queue.lock);
    if (queue.resolving)
        throw std::logic_error("Recursive resource request resolution");
    queue.resolving = true;
    try {
        ResolveQueued(queue, loader);
        References::BindPending(loader);
    } catch (...) {
        ClearLocked(queue);
        queue.resolving = false;
        throw;
    }
    queue.resolving = false;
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
