// The per-world pass that brings every listed attached object's world transform up to date, parents
// before children, once per pass.
#pragma once

#include "world/containers/WorldContainer.h"

namespace Engine::World {

// Walks the world's list of attached objects; an entry whose ancestors are still due is taken again
// after them. The world's toggle byte tells objects done in this pass (their toggle byte differs) from
// those still due, and flips at the end.
void UpdateAttachedObjects(vur::ziz::WorldContainer& world);

} // namespace Engine::World
