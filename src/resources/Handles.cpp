#include "resources/Handles.h"

#include "core/Log.h"
#include "resources/GameResourceLoader.h"

#include <array>
#include <atomic>

namespace Engine::Resource::References {
namespace {

std::array<Handle, SlotCount> slots;
int topIndex = -1;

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
    if (topIndex >= 0 && handle == &slots[static_cast<std::size_t>(topIndex)])
        --topIndex;
}

void BindPending(GameResourceLoader& loader) {
    for (int i = 0; i <= topIndex; ++i) {
        Handle& handle = slots[static_cast<std::size_t>(i)];
        if (handle.referenceCount <= 0 || handle.key == -1 || handle.object)
            continue;
        const std::optional<void*> object =
            loader.FindLoaded(loader.ResolveKey(static_cast<std::uint32_t>(handle.key)));
        handle.object = object ? *object : nullptr;
    }
}

void ForgetObject(const void* object) {
    if (!object)
        return;
    for (int i = 0; i <= topIndex; ++i) {
        Handle& handle = slots[static_cast<std::size_t>(i)];
        if (handle.object == object)
            std::atomic_ref<void*>(handle.object).store(nullptr, std::memory_order_release);
    }
}

int TopIndex() {
    return topIndex;
}

void ResetAll() {
    slots.fill(Handle{});
    topIndex = -1;
}

} // namespace Engine::Resource::References
