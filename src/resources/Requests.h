// The resource request queue: loaders queue {key, where to store the result, deserializer} instead of
// loading what they name recursively, and Resolve works through the queue in order, taking each resource
// from the loader's cache or building it with its deserializer.
//
// One global ring of 5000 requests under one recursive lock; queueing never allocates (a deserializer
// given as a function pointer or a small lambda fits std::function's inline storage).
//
//   WordArray* offsets = nullptr;
//   Requests::Enqueue(key, &offsets, LoadWordArray);   // cache and load
//   Requests::Resolve(loader);                         // offsets now set, or null
#pragma once

#include "resources/Deserializer.h"

#include <cstdint>

namespace Engine::Resource::Requests {

inline constexpr std::uint32_t Capacity = 5000;

// Request flags as one 16-bit value: cache flag in the low byte, load flag in the high byte.
inline constexpr std::uint16_t CacheFlag = 0x0001;
inline constexpr std::uint16_t LoadFlag = 0x0100;
inline constexpr std::uint16_t CacheAndLoad = CacheFlag | LoadFlag; // 257: nearly every request
inline constexpr std::uint16_t LoadOnly = LoadFlag;                 // 256: results not kept (tables)
inline constexpr std::uint16_t CachedOnly = CacheFlag;              // 1: only take a cached object

// Where a resolution stores its result: a typed pointer slot, erased.
struct ResultSlot {
    void* target = nullptr;
    void (*store)(void* target, void* object) = nullptr;

    void Store(void* object) const {
        if (target)
            store(target, object);
    }
};

template <class T> ResultSlot SlotFor(T** target) {
    return ResultSlot{target, [](void* t, void* object) { *static_cast<T**>(t) = static_cast<T*>(object); }};
}

// Queues a request. Key 0 or 0xFFFFFFFF queues nothing and stores null into the slot at once. When 5000
// requests are queued, throws std::length_error "Resource request queue capacity exceeded" (outside a
// resolution the queue is emptied first; inside one the resolution empties it while unwinding).
void Enqueue(std::uint32_t key, ResultSlot slot, Deserializer deserializer,
             std::uint16_t flags = CacheAndLoad);
template <class T>
void Enqueue(std::uint32_t key, T** slot, Deserializer deserializer, std::uint16_t flags = CacheAndLoad) {
    Enqueue(key, SlotFor(slot), std::move(deserializer), flags);
}
// A request without a result slot.
inline void Enqueue(std::uint32_t key, std::nullptr_t, Deserializer deserializer,
                    std::uint16_t flags = CacheAndLoad) {
    Enqueue(key, ResultSlot{}, std::move(deserializer), flags);
}

// Resolves every queued request (also those queued while resolving), then binds the handles taken by
// key (References). Throws std::logic_error "Recursive resource request resolution" when called from a
// deserializer, std::invalid_argument "Resource request has no deserializer" for a load request
// without one, and passes on whatever a deserializer throws; in every such case the queue is emptied.
// Called on another thread while one thread resolves, throws std::logic_error "Resource requests are
// being resolved on another thread" and leaves the queue alone: what that thread queued joins the
// running resolution. No lock is held while a deserializer runs or progress is reported.
void Resolve(GameResourceLoader& loader);

// Withdraws the result slots that lie in [begin, end) from every queued request: the requests stay and
// their resources still load and are cached, but nothing is stored there any more. Used before the
// memory of those slots is freed.
void WithdrawSlots(const void* begin, const void* end);

// Empties the queue; throws std::logic_error "Cannot reset resource requests from a deserializer"
// during a resolution.
void Reset();
// Empties the queue unconditionally.
void Clear();

// The key of the request at the head of the queue: while a deserializer runs, the request it serves.
// Read without the lock; meant for deserializers.
std::uint32_t CurrentKey();
// Requests queued now.
std::uint32_t Count();
bool IsResolving();

} // namespace Engine::Resource::Requests
