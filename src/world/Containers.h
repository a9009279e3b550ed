// The registry of world containers: each container has a world token (base + 4 x its index).
#pragma once

#include "world/WorldContainer.h"

#include <cstdint>
#include <memory>

namespace Engine::World::Containers {

// A new, zeroed world container registered with a token.
std::shared_ptr<vur::ziz::WorldContainer> Allocate();
// Clears the registry and advances its token base so that old tokens never resolve.
void ClearRegistry();
// Null when the token does not name a registered container.
vur::ziz::WorldContainer* FromToken(std::uint32_t token);
// 0 when the container is not registered.
std::uint32_t TokenOf(const vur::ziz::WorldContainer* container);
// The registry's shared owner of a container; empty when it is not registered.
std::shared_ptr<vur::ziz::WorldContainer> OwnerOf(const vur::ziz::WorldContainer* container);

} // namespace Engine::World::Containers
