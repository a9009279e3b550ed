// The per-object modifier record: one per modifier section of an object's data, in data order. The record
// is the same for every kind; its kind selects the one payload it holds. The world reads the kind, the
// flag word, the draw hook and the graphic tree that some kinds' payloads hold, and frees the record with
// the object.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// The flag word's state bits (24 to 29); the other bits stay 0.
inline constexpr std::uint32_t ModifierActive = 0x1000000;
inline constexpr std::uint32_t ModifierSuspended = 0x2000000;
inline constexpr std::uint32_t ModifierWorldPass = 0x4000000;
inline constexpr std::uint32_t ModifierAlternatePass = 0x8000000;
inline constexpr std::uint32_t ModifierHeld = 0x10000000;
inline constexpr std::uint32_t ModifierMaskGiven = 0x20000000;
// Bits 24 to 27: a passive kind counts as switched on only while none of them is set.
inline constexpr std::uint32_t ModifierStateGroup = 0x0F000000;
inline constexpr std::uint64_t DefaultModifierMask = 31;

// The names the world lists use for the same bits.
inline constexpr std::uint32_t ModifierDrawn = ModifierActive;
inline constexpr std::uint32_t ModifierListA = ModifierWorldPass;
inline constexpr std::uint32_t ModifierListB = ModifierAlternatePass;
inline constexpr std::uint32_t ModifierFirstGroupsOnly = ModifierHeld;

struct Modifier {
    using DrawHook = void (*)(vur::ziz::GameObject* object, Modifier* modifier);

    // 1 to 50; never changes after creation.
    std::uint32_t kind = 0;
    std::uint32_t flags = 0;
    // Bit 1 decides whether a section that announces a mask is kept; the upper 32 bits stay 0.
    std::uint64_t mask = DefaultModifierMask;
    // The object whose list holds the modifier, and the object on whose behalf it was last re-bound.
    vur::ziz::GameObject* owner = nullptr;
    vur::ziz::GameObject* context = nullptr;
    // The section's bytes as read (the kinds that keep none leave it empty).
    std::vector<std::uint8_t> rawBytes;
    // Result slots of the resource requests the section made: a game object (kinds 7, 30, type-4 23), a
    // graphic object (kinds 32, 46) or an object list (kind 36); and kind 23's graphic object.
    void* resourceSlot = nullptr;
    Resource::GraphicObject* graphicSlot = nullptr;
    std::vector<std::uint32_t> spare;
    // The payload of the kind. Shared kinds (6, 21, 27, 31, 47, 48) hold a share of a payload that
    // renderer snapshots and world lists may hold too; every other kind owns its payload alone.
    std::shared_ptr<void> payload;
    // The graphic tree the world draws for this modifier (kinds 9, 23 and 46; a segment chain, kind 48,
    // keeps its graphic object and its use in its controller).
    Resource::GraphicObject* payloadTree = nullptr;
    // Set when the modifier draws something of its own.
    DrawHook drawHook = nullptr;
};

// A new record: everything zero or empty, mask 31.
Modifier* NewModifier();

// The payload as T; null when the modifier holds none. The caller names the type of the modifier's kind.
template <class T> T* PayloadAs(const Modifier& modifier) {
    return static_cast<T*>(modifier.payload.get());
}

// The graphic object a modifier of kind 23 (graphic slot), 32 or 46 (resource slot) shows, else the tree
// the world set.
inline const Resource::GraphicObject* ModifierGraphicTree(const Modifier& modifier) {
    if (modifier.kind == 23)
        return modifier.graphicSlot;
    if (modifier.kind == 32 || modifier.kind == 46)
        return static_cast<const Resource::GraphicObject*>(modifier.resourceSlot);
    return modifier.payloadTree;
}

// The last modifier of the kind in a modifier list; null when none.
inline Modifier* LastOfKind(std::span<Modifier* const> modifiers, std::uint32_t kind) {
    Modifier* last = nullptr;
    for (Modifier* m : modifiers)
        if (m && m->kind == kind)
            last = m;
    return last;
}

// Withdraws queued requests aimed at the record's slots, frees the payload (a shared one loses this
// record's share), the raw bytes and the spare list, then the record; null does nothing. The kind's release
// steps (ReleasePayload) run before where a kind needs them.
void DestroyModifierRecord(Modifier* modifier);
// DestroyModifierRecord for every modifier of [first, last).
void DeleteModifierRange(Modifier* const* first, Modifier* const* last);

} // namespace Engine::World::Components
