// The check a backend makes before it draws a scene frame: every count fits in 32 bits, every range and
// position lies inside its list, and material fields lie in their ranges. A frame that fails is not drawn.
#pragma once

#include "render/SceneFrame.h"

namespace Engine::Render {

// Null when the frame can be drawn; otherwise a fixed English description of the first fault found.
const char* FindSceneFrameFault(const SceneFrame& frame);

} // namespace Engine::Render
