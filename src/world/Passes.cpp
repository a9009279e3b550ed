#include "world/ObjectUpdatePass.h"

namespace Engine::World {

// Idle form until the world subsystem is built: no objects to update.
void ObjectUpdatePass::Run(Core::ObjectPass&, const StepParameters&) {}

} // namespace Engine::World
