/*
 * Hands a particle node to the emitter count sync when a runtime is given, and leaves every other
 * node untouched.
 */
#include "world/objects/GraphicNodeState.h"

#include "fx/Particles.h"

namespace Engine::World {

void ResetGraphicNodeState(Resource::GraphicObject* node, FX::Particles::Runtime* runtime) {
    if (!node)
        return;
    if (node->type == Resource::GraphicParticles && runtime)
        FX::Particles::EmitterSet::SyncCount(*runtime, *static_cast<FX::Particles::Definition*>(node));
}

} // namespace Engine::World
