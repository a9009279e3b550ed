// References to resources that were still loading when code was prepared: for each resource key, the
// 32-bit places (node operands) that hold a reference to it and, once a loader binds it, the result slot
// where the resource's loaded object is stored. Linking writes the object's token (or the key, for an
// object without a token; 0 for an empty slot) into every place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace Engine::AI {

// Where a loader stores a resource's object, and how to read it back.
struct BoundSlot {
    const void* address = nullptr;
    const void* (*read)(const void* address) = nullptr;

    const void* Object() const { return address && read ? read(address) : nullptr; }
};

template <class T> BoundSlot SlotOf(T* const* slot) {
    return BoundSlot{slot,
                     [](const void* address) -> const void* { return *static_cast<T* const*>(address); }};
}

struct PendingReference {
    BoundSlot slot;
    bool known = false;
    std::vector<std::uint32_t*> places;
};

class PendingReferences {
public:
    static std::map<std::uint32_t, PendingReference>& Entries();

    // The entry of a key, made (no slot, not known) when absent.
    static PendingReference& Entry(std::uint32_t key);
    // When an entry for the key exists: sets its slot and marks it known.
    static void BindSlot(std::uint32_t key, BoundSlot slot);
    template <class T> static void BindSlot(std::uint32_t key, T* const* slot) {
        BindSlot(key, SlotOf(slot));
    }
    // Unbinds every entry bound to a slot that lies in [start, start + length) (its memory is freed).
    static void UnbindSlotsInRange(const void* start, std::size_t length);
    // Removes the places inside [start, start + length) and erases the entries left without places; an
    // empty or wrapping range does nothing.
    static void DropPlacesInRange(const void* start, std::size_t length);
    // Writes each known entry's value into its places and clears its known flag.
    static void WriteKnownValues();
    static void Clear();
};

} // namespace Engine::AI
