// Until the hanging-chain drivers are part of the engine, the world update's call to them does nothing.
// The definition is weak: the drivers' own definition replaces it.
#include "world/components/ConstraintDriver.h"

namespace Engine::World::Components {

__attribute__((weak)) void ConstraintDriver::UpdateWorld(ActivationGroup&, vur::ziz::WorldContainer&) {}

} // namespace Engine::World::Components
