// The per-step update of the script-created render nodes of the loaded worlds.
#pragma once

#include "core/StepPasses.h"

namespace Engine::Render::NodeUpdatePass {

void Run(Core::RenderManagerPass& pass, bool firstStep);

} // namespace Engine::Render::NodeUpdatePass
