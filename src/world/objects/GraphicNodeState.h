// The run-time state that some graphic objects keep while an object shows them, and its reset when the
// object is refreshed after loading.
#pragma once

#include "resources/GraphicObjects.h"

namespace Engine::FX::Particles {
struct EmitterSet;
}

namespace Engine::World {

// A particle system (type 11) with an emitter set resets the set from the system's counts, third value
// and flag byte. Text visuals (type 10) keep no entries yet; other nodes are left alone. Null does nothing.
void ResetGraphicNodeState(Resource::GraphicObject* node, FX::Particles::EmitterSet* emitters);

} // namespace Engine::World
