// The refresh and purge of the world lists that a flag change leaves behind: an entry keeps the flag
// word its object had when it was listed, and entries whose object no longer carries the list's bit are
// dropped by a later purge. The flag change itself is vur::ziz::GameObject::ApplyFlagChange.
#pragma once

#include "world/containers/WorldContainer.h"

#include <cstdint>

namespace Engine::World {

// Each valid entry takes its object's current flag word.
void RefreshSavedFlags(vur::ziz::ObjectList& list);
// Removes every valid entry whose object's current flag word differs from the entry's saved word in
// bit: the last entry is dropped, others are emptied in place.
void PurgeChangedEntries(vur::ziz::ObjectList& list, std::uint32_t bit);

} // namespace Engine::World
