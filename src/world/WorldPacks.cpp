#include "world/WorldPacks.h"

namespace Engine::World {

// Packs are not read yet: nothing is merged.
vur::ziz::WorldContainer* LoadWorldPack(std::uint32_t, bool) {
    return nullptr;
}

} // namespace Engine::World
