/*
 * Keeps a fixed table of counted slots, each tying a resource key or an object address to one
 * shared handle. Both acquire calls use the same scan, which joins a live match or fills a free
 * slot, and the pointer they return gives its count back through Release. BindPending later
 * supplies the objects of keyed handles and ForgetObject takes them away again, so a holder must
 * be ready to find a null object at any time between the two.
 */
#include "resources/Handles.h"

#include "core/Log.h"
#include "resources/DeserializerRegistry.h"
#include "resources/GameResourceLoader.h"

#include <array>
#include <atomic>

namespace Engine::Resource::References {
namespace {

std::array<Handle, SlotCount> slots;
int topIndex = -1;

// Each call starts a separate shared-pointer group that stands for one count. Copies of the
// returned pointer add no count; Release runs once, when the last copy of that group goes.
HandlePtr Share(Handle& handle) {
    return HandlePtr(&handle, &Release);
}

template <class Matches, class Fill> HandlePtr Acquire(Matches matches, Fill fill) {
    int freeSlot = -1;
    for (int i = 0; i <= topIndex; ++i) {
        Handle& handle = slots[static_cast<std::size_t>(i)];
        if (handle.referenceCount > 0 && matches(handle)) {
            ++handle.referenceCount;
            return Share(handle);
        }
        // Only remembered, since a match may still follow in a higher slot. With free slots 1 and
        // 3 below the top and no match, slot 3 is taken.
        if (handle.referenceCount == 0)
            freeSlot = i;
    }
    if (freeSlot < 0) {
        if (topIndex + 1 >= SlotCount) {
            Log::Error("Too Many Handles, Cannot Allocate");
            return nullptr;
        }
        freeSlot = ++topIndex;
    }
    Handle& handle = slots[static_cast<std::size_t>(freeSlot)];
    handle.referenceCount = 1;
    fill(handle);
    return Share(handle);
}

} // namespace

HandlePtr AcquireByKey(std::uint32_t key) {
    const auto signedKey = static_cast<std::int32_t>(key);
    return Acquire([&](const Handle& h) { return h.key == signedKey; },
                   [&](Handle& h) {
                       h.key = signedKey;
                       h.object = nullptr;
                   });
}

HandlePtr AcquireByObject(void* object) {
    return Acquire([&](const Handle& h) { return h.object == object; },
                   [&](Handle& h) {
                       h.key = -1;
                       h.object = object;
                   });
}

void Release(Handle* handle) {
    if (!handle || handle->referenceCount <= 0)
        return;
    if (--handle->referenceCount > 0)
        return;
    handle->object = nullptr;
    handle->key = -1;
    // Steps down once, even over free slots: freeing slot 2 and then top slot 3 leaves the top at
    // 2, and slot 2 is found again by the next scan.
    if (topIndex >= 0 && handle == &slots[static_cast<std::size_t>(topIndex)])
        --topIndex;
}

void BindPending(GameResourceLoader& loader) {
    // Handles name game objects: what the cache holds of another kind under a handle's key (a key used in
    // two roles, or two keys sharing one entry) stays unbound. An object entered without a kind is its
    // owner's word, and without a registered game-object reader no kind can be told apart.
    const Deserializer* reader = FindDeserializer(DeserializerKind::GameObject);
    const DeserializerTag gameObject = reader ? DeserializerTag::Of(*reader) : DeserializerTag{};
    for (int i = 0; i <= topIndex; ++i) {
        Handle& handle = slots[static_cast<std::size_t>(i)];
        if (handle.referenceCount <= 0 || handle.key == -1 || handle.object)
            continue;
        const auto cached = loader.FindCached(loader.ResolveKey(static_cast<std::uint32_t>(handle.key)));
        // Not an error: the handle stays pending and is tried again on the next call.
        if (!cached || !cached->object)
            continue;
        if (gameObject.Known() && cached->kind.Known() && !(cached->kind == gameObject)) {
            Log::WarnFormatted("Handle of key 0x%08X: the cached object is not a game object; left unbound",
                               static_cast<std::uint32_t>(handle.key));
            continue;
        }
        handle.object = cached->object;
    }
}

void ForgetObject(const void* object) {
    if (!object)
        return;
    for (int i = 0; i <= topIndex; ++i) {
        Handle& handle = slots[static_cast<std::size_t>(i)];
        // The count and key stay, so a handle taken by key is pending again and can be bound to a
        // newly loaded object.
        if (handle.object == object)
            std::atomic_ref<void*>(handle.object).store(nullptr, std::memory_order_release);
    }
}

int TopIndex() {
    return topIndex;
}

void ResetAll() {
    // A pointer that outlived this would later take a count from whoever holds the reused slot.
    slots.fill(Handle{});
    topIndex = -1;
}

} // namespace Engine::Resource::References
