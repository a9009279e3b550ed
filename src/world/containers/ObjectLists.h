// Helpers of the world object lists (the lists themselves are members of vur::ziz::WorldContainer).
#pragma once

#include "world/containers/WorldContainer.h"

#include <cstdint>
#include <functional>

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
// Whether the world is registered and its container still live (a freed world is not read).
bool IsWorldAlive(const vur::ziz::WorldContainer* world);
// Runs visit for each object of the world's object list, in order, that the registry holds live. A visit
// may add, remove or free objects and unload the world (event handlers do): the list's length is read
// again before every entry, and the walk ends once the world is no longer alive.
void ForEachLiveListedObject(vur::ziz::WorldContainer* world,
                             const std::function<void(vur::ziz::GameObject*)>& visit);
// Moves an object into the home world of another object.
void RehomeObject(vur::ziz::GameObject* object, const vur::ziz::GameObject* other);
// Bit of an AI-list entry's value: the distribution sort moved it.
inline constexpr std::uint32_t SortedMark = 0x40000000;

} // namespace Engine::World
