#include "world/FrameCache.h"
#include "world/ObjectUpdatePass.h"

namespace Engine::World {

// Idle forms until the world subsystem is built: no objects, nothing to cache or update.
void BuildFrameCache(FrameCachePass&, vur::ziz::WorldContainer&) {}

void ObjectUpdatePass::Run(Core::ObjectPass&, const StepParameters&) {}

} // namespace Engine::World
