// The per-object modifier record: one per modifier section of an object's data, in data order. Its
// kinds and payloads are the object components' own; the world reads the kind, the flag word, the draw
// hook and the graphic tree that some kinds' payloads hold, and frees the record with the object.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// Flag word bits the world lists read.
inline constexpr std::uint32_t ModifierDrawn = 0x1000000;
inline constexpr std::uint32_t ModifierListA = 0x4000000;
inline constexpr std::uint32_t ModifierListB = 0x8000000;
inline constexpr std::uint32_t ModifierFirstGroupsOnly = 0x10000000;

struct Modifier {
    using DrawHook = void (*)(vur::ziz::GameObject* object, Modifier* modifier);

    std::uint32_t kind = 0;
    std::uint32_t flags = 0;
    // Two shared references, each with a paired value that is cleared before the reference is dropped.
    std::shared_ptr<void> references[2];
    std::uint32_t referenceValues[2] = {};
    // The per-kind payload slots, released last first.
    std::vector<std::shared_ptr<void>> payloads;
    // The graphic tree of the payload of kinds 9, 23, 46 and 48, and (kind 48) whether the world took its
    // use already.
    Resource::GraphicObject* payloadTree = nullptr;
    std::uint8_t payloadTreeUsed = 0;
    // Set when the modifier draws something of its own.
    DrawHook drawHook = nullptr;
    std::vector<std::uint32_t> resourceSlots;
    std::vector<std::uint8_t> section;
    // The section mask (31 unless the object's data gives one) and the object that owns the modifier.
    std::uint32_t mask = 31;
    vur::ziz::GameObject* owner = nullptr;
};

// Releases the payloads (last slot first), then the shared references, the resource-slot list and the
// section bytes, and frees the record; null does nothing.
void DestroyModifierRecord(Modifier* modifier);
// DestroyModifierRecord for every modifier of [first, last).
void DeleteModifierRange(Modifier* const* first, Modifier* const* last);

} // namespace Engine::World::Components
