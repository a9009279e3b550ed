// Reference-counted handles to loaded resources: 384 global slots, reached through shared pointers whose
// deleter releases the slot. A handle taken for a key gets its object bound at the end of the next
// request resolution (Requests::Resolve). The slots have no lock: one loading thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Resource::References {

inline constexpr int SlotCount = 384;

struct Handle {
    std::int32_t referenceCount = 0;
    void* object = nullptr;
    std::int32_t key = -1; // -1 when the handle was taken for an object
};

using HandlePtr = std::shared_ptr<Handle>;

// The handle of a key (one more reference when it exists). A new handle has no object until the next
// resolution binds it. Null, with "Too Many Handles, Cannot Allocate" logged at error level, when every
// slot is taken.
HandlePtr AcquireByKey(std::uint32_t key);
// The handle of an object (one more reference when it exists); a new one has key -1.
HandlePtr AcquireByObject(void* object);
// Drops one reference; at 0 the slot is freed (and the top index lowered when it was the top slot).
void Release(Handle* handle);

// Binds every handle taken by key that has no object yet to the loader's object of the key's identity.
void BindPending(GameResourceLoader& loader);

// Every slot up to the highest in use whose object is this one loses its object (a freed object).
void ForgetObject(const void* object);

// The top index: -1 for an empty table, raised to each new highest slot taken, and lowered by one only
// when its own slot is freed (so it can stand above free slots).
int TopIndex();
// Frees every slot (tests and teardown; outstanding shared pointers must be gone).
void ResetAll();

} // namespace Engine::Resource::References
