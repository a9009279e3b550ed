// Helpers of the world object lists (the lists themselves are members of vur::ziz::WorldContainer).
#pragma once

#include "world/containers/WorldContainer.h"

#include <cstdint>

namespace Engine::World {

// Finds the object's entry; drops it when it is the last entry, otherwise empties it in place. False
// when the list does not hold the object.
bool RemovePointerPair(vur::ziz::ObjectList& list, const vur::ziz::GameObject* object);
// Appends (object, value) unless the list holds the object already.
void AddUniquePointerPair(vur::ziz::ObjectList& list, vur::ziz::GameObject* object, std::uint32_t value);
// True when the list holds the object.
bool ListHolds(const vur::ziz::ObjectList& list, const vur::ziz::GameObject* object);
// Removes null and tagged entries, keeping the order, but only when they are more than a tenth as many
// as the valid entries (any invalid entry when none is valid).
void CompactObjectEntries(vur::ziz::ObjectList& list);
// The draw order: -1 when a draws before b, 1 after, 0 when it does not matter.
int CompareDrawOrder(const vur::ziz::GameObject* a, const vur::ziz::GameObject* b);
// Moves an object into the home world of another object.
void RehomeObject(vur::ziz::GameObject* object, const vur::ziz::GameObject* other);
// Bit of an AI-list entry's value: the distribution sort moved it.
inline constexpr std::uint32_t SortedMark = 0x40000000;

} // namespace Engine::World
