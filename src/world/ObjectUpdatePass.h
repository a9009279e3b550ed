// The per-step pass over the objects of the loaded worlds, in dependency order.
#pragma once

#include "core/StepPasses.h"
#include "world/StepParameters.h"

namespace Engine::World {

namespace ObjectUpdatePass {
void Run(Core::ObjectPass& pass, const StepParameters& step);
}

} // namespace Engine::World
