/*
 * Defines the constraint pass as an empty body, so the group and the world stay unchanged.
 */
#include "world/components/ConstraintDriver.h"

namespace Engine::World::Components {

void ConstraintDriver::UpdateWorld(ActivationGroup&, vur::ziz::WorldContainer&) {}

} // namespace Engine::World::Components
