// What the world load asks of the script machine: the world's AI instance. Tests put their own loader in
// place (null restores the script machine's).
#pragma once

#include <cstdint>

namespace Engine::AI {
struct Instance;
}
namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::World {

using WorldInstanceLoader = AI::Instance* (*)(Resource::GameResourceLoader& loader, std::uint32_t key);
// Returns the loader it replaces (null when it was the script machine's).
WorldInstanceLoader SetWorldInstanceLoaderForTesting(WorldInstanceLoader loader);

} // namespace Engine::World
