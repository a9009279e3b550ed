#include "world/objects/GraphicNodeState.h"

#include "fx/Particles.h"

namespace Engine::World {

void ResetGraphicNodeState(Resource::GraphicObject* node, FX::Particles::EmitterSet* emitters) {
    if (!node)
        return;
    if (node->type == Resource::GraphicParticles && emitters) {
        const auto* system = static_cast<const FX::ParticleSystem*>(node);
        FX::Particles::EmitterSet::Reset(emitters, system->counts, system->thirdValue, system->flagByte);
    }
}

} // namespace Engine::World
