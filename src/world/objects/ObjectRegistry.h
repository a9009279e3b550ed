// The object registry: every game object of the running session, owned through one shared allocation
// block per object, with a 32-bit token that scripts and engine records use instead of pointers.
//
// Tokens are base + 4 x slot: never 0, always a multiple of 4, and never reused in a process; clearing
// the registry moves the base past every token handed out, so a kept token resolves to nothing instead
// of to a new object. Token to object is two comparisons and an array read; object to token one probe of
// a pointer index (fx/ObjectIndex.h); both are inline. Resolvers never throw: an unknown, dead, misaligned or
// out-of-range input gives null, 0 or an empty reference.
//
// While the deferral depth is above 0 (an unload pass), unregistered objects keep their slot, their
// index entry and their members until EndDeferral frees them. Main thread, or the world loader thread
// while the main thread waits; no lock.
//
//   vur::ziz::GameObject* object = Objects::AllocateWithFlags(0x2000 | 0x4000 | 0x1000);
//   std::uint32_t token = Objects::TokenOf(object);     // 4, 8, ...
//   if (vur::ziz::GameObject* live = Objects::LiveFromToken(token)) ...
//   Objects::Unregister(object);                         // freed now, or at EndDeferral
#pragma once

#include "fx/ObjectIndex.h"
#include "world/objects/GameObject.h"
#include "world/objects/TokenRange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::World::Objects {

// Ties two objects together; made by a script native, referenced from both objects' binding lists.
struct Binding {
    std::uint32_t tokenA = 0;
    std::uint32_t tokenB = 0;
    std::uint8_t broken = 0; // set exactly once
};
using BindingList = std::vector<std::shared_ptr<Binding>>;

// The registry's fields of an object's heap block. They come first in the block, right before the
// object, so that a liveness test reads the cache line of the object's own first members.
struct AllocationHeader {
    std::uint8_t live = 0;
    std::uint8_t constructed = 0;
    std::uint32_t token = 0;
    std::uint64_t liveIndex = 0;
};

// The heap block of one object: the registry's fields, the object, then the bindings; the registry's fields
// stay readable after the object's members were destroyed, for as long as any shared reference keeps the
// block. The block starts on a cache line, so the object's first members share the fields' line.
struct alignas(64) Allocation : AllocationHeader {
    Allocation();
    ~Allocation();
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;

    // The block of an object made by the registry.
    static Allocation& Of(vur::ziz::GameObject* object) {
        return *reinterpret_cast<Allocation*>(reinterpret_cast<unsigned char*>(object) - ObjectOffset);
    }
    static const Allocation& Of(const vur::ziz::GameObject* object) {
        return *reinterpret_cast<const Allocation*>(reinterpret_cast<const unsigned char*>(object) -
                                                    ObjectOffset);
    }
    // Runs the object's destructor once (when still constructed) and clears the constructed flag.
    void DestroyMembers();

    // Where the object starts in the block: right after the header, which fills whole alignment units.
    static constexpr std::size_t ObjectOffset = sizeof(AllocationHeader);

    union {
        vur::ziz::GameObject object;
    };
    BindingList bindings;
};
static_assert(sizeof(AllocationHeader) % alignof(vur::ziz::GameObject) == 0,
              "the object must follow the header without padding");

struct LiveEntry {
    vur::ziz::GameObject* object = nullptr;
    std::uint32_t token = 0;
};

// Reserves room for 4000 objects in the slots, the index and the live list; true.
bool ReserveRegistry();
// A new, live, registered object with default members. Throws a length error "Object token range
// exhausted" when the next token would not fit 32 bits; nothing is allocated then.
vur::ziz::GameObject* Allocate();
// Allocate, then the flag word and the members it asks for (world/objects/ObjectAllocation.cpp).
vur::ziz::GameObject* AllocateWithFlags(std::uint32_t flags);
// The members of flag 0x1000 reset: hierarchy byte set, visual and dynamics record freed, no parents, no
// child transforms or child objects.
void ResetHierarchyMembers(vur::ziz::GameObject& object);
// A visual record as the world makes it for flag 0x4000, with the game's visual flags.
Render::ObjectVisual* NewObjectVisual();

// Called with the other object and the breaking object's token when a binding breaks while events are
// open; the script machine sends the other object its event 12.
using BindingEventSender = void (*)(vur::ziz::GameObject* other, std::uint32_t selfToken);

namespace Detail {

struct Slot {
    vur::ziz::GameObject* object = nullptr;
    std::shared_ptr<Allocation> owner;
};

struct Registry {
    TokenRange tokens;
    std::vector<Slot> slots;
    // Each slot's object (null once freed), kept apart from the owners so that resolving a token reads one
    // dense array.
    std::vector<vur::ziz::GameObject*> objects;
    std::vector<LiveEntry> live;
    FX::ObjectIndex index; // object pointer to slot
    std::uint64_t deferral = 0;
    BindingEventSender bindingEvents = nullptr;
};

// Never destroyed: objects still registered at exit keep pointing into other subsystems' globals. Made on
// first use; the pointer is constant-initialised, so reading it needs no guard. Inline, like the resolvers
// below, because hot paths resolve objects and tokens per object and step.
inline constinit Registry* registry = nullptr;
Registry& CreateRegistry();
[[gnu::always_inline]] inline Registry& State() {
    Registry* r = registry;
    return r ? *r : CreateRegistry();
}

} // namespace Detail

// The registry's live flag of an object made by the registry.
[[gnu::always_inline]] inline bool IsLive(const vur::ziz::GameObject* object) {
    return object && Allocation::Of(object).live != 0;
}
[[gnu::always_inline]] inline std::uint32_t TokenOf(const vur::ziz::GameObject* object) {
    if (!object)
        return 0;
    const Detail::Registry& r = Detail::State();
    const std::optional<std::uint64_t> slot = r.index.Find(object);
    return slot ? r.tokens.TokenAt(*slot) : 0;
}
// The slot's object, live or not.
[[gnu::always_inline]] inline vur::ziz::GameObject* FromToken(std::uint32_t token) {
    // The range's SlotAt in one comparison: a token below the base wraps far past the slot count, and the
    // base is a multiple of 4, so the offset's low bits are the token's.
    const Detail::Registry& r = Detail::State();
    const std::uint64_t offset = std::uint64_t{token} - r.tokens.base;
    const std::uint64_t slot = offset >> 2;
    if ((offset & 3) != 0 || slot >= r.objects.size())
        return nullptr;
    return r.objects[slot];
}
[[gnu::always_inline]] inline vur::ziz::GameObject* LiveFromToken(std::uint32_t token) {
    vur::ziz::GameObject* object = FromToken(token);
    return IsLive(object) ? object : nullptr;
}
// The object when it is registered and live, else null.
[[gnu::always_inline]] inline vur::ziz::GameObject* LivePointer(const vur::ziz::GameObject* object) {
    if (!object || !Detail::State().index.Find(object) || !IsLive(object))
        return nullptr;
    return const_cast<vur::ziz::GameObject*>(object);
}
std::shared_ptr<vur::ziz::GameObject> SharedFromPointer(const vur::ziz::GameObject* object);
[[gnu::always_inline]] inline vur::ziz::GameObject*
LiveGet(const std::shared_ptr<vur::ziz::GameObject>& object) {
    return IsLive(object.get()) ? object.get() : nullptr;
}

// Takes the object out of the game: its bindings break, its sounds stop, it leaves the live list and,
// unless an unload pass defers it, its slot, and its members are destroyed.
void Unregister(vur::ziz::GameObject* object);
// Enters and leaves one level of deferral; leaving the last level frees the unregistered objects.
void BeginDeferral();
void EndDeferral();
std::uint64_t DeferralDepth();
// Frees every object and moves the token base past every token handed out.
void ClearRegistry();
// Clears the global references to an object (resource handles, world cameras, debug cameras).
void ClearReferences(vur::ziz::GameObject* object);
// Erases an object pointer from the pointer index.
void EraseFromIndex(const vur::ziz::GameObject* object);

void BreakAllBindings(vur::ziz::GameObject* object);
void BreakBinding(std::uint32_t selfToken, std::shared_ptr<Binding> binding, vur::ziz::GameObject* self);
// Makes room for count more entries, so that appending cannot fail half-way.
void ReserveSlots(BindingList& list, std::size_t count);
void SetBindingEventSender(BindingEventSender sender);

// Inspection: the live list in its order, the slot count and the token base.
const std::vector<LiveEntry>& LiveList();
std::size_t SlotCount();
std::uint64_t TokenBase();
// Moves the token base; only while the registry holds no slots (tests of the token range).
void SetTokenBase(std::uint64_t base);

} // namespace Engine::World::Objects
