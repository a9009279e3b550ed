#include "world/components/ObjectEffectHooks.h"

namespace Engine::World::ChainDeformation {

const void* FindActive(const vur::ziz::GameObject*) {
    return nullptr;
}

void Step(vur::ziz::GameObject*, vur::ziz::WorldContainer*, double) {}

} // namespace Engine::World::ChainDeformation
