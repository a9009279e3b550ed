// Particle emission on request (FX bursts). The particle simulation is not built yet: an emission goes to
// the installed sink, if any, and is otherwise dropped. Tests install a recording sink.
#pragma once

#include "core/math/Transform.h"

#include <functional>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {

using EmissionSink = std::function<void(vur::ziz::GameObject* particleObject, const float (&point)[3],
                                        const Math::Transform::Value* transform)>;

// Makes the particle object's system emit at the point, oriented by the transform when given.
void TriggerEmission(vur::ziz::GameObject* particleObject, const float (&point)[3],
                     const Math::Transform::Value* transform);
// Installs the sink (empty removes it); returns the one it replaces.
EmissionSink SetEmissionSink(EmissionSink sink);

} // namespace Engine::FX::Particles
