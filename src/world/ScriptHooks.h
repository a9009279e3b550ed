// What the script machine's hooks reach of the world: object tokens and the refresh of a loaded world's
// objects.
#pragma once

#include <cstdint>

namespace Engine::World {

// Resets the objects of the loaded world at an index whose flag word matches the mask and rebuilds the
// world's lists when they are marked dirty.
void RefreshWorldObjects(std::uint32_t worldIndex, std::uint32_t flagMask);

namespace Objects {
// The token of a registered object or world container; 0 when it is not registered.
std::uint32_t TokenOf(const void* objectOrWorld);
} // namespace Objects

} // namespace Engine::World
