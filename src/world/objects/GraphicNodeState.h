// The run-time state that some graphic objects keep while an object shows them, and its reset when the
// object is refreshed after loading.
#pragma once

#include "resources/GraphicObjects.h"

namespace Engine::FX::Particles {
struct Runtime;
}

namespace Engine::World {

// A particle system (type 11) with a runtime restarts it when the system's restart generation changed
// (EmitterSet::SyncCount). Text visuals (type 10) keep no entries yet; other nodes are left alone. Null
// does nothing.
void ResetGraphicNodeState(Resource::GraphicObject* node, FX::Particles::Runtime* runtime);

} // namespace Engine::World
