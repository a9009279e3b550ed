// The lights one object draw is lit by: the nearest of the frame's light list, at most the selection
// limit (3 while an owner's captured lights apply, else 4), as point lights of the light objects'
// graphic light nodes.
#pragma once

#include "render/dx9/world/FrameQueues.h"
#include "render/scene/LightsInterface.h"

#include <cstddef>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

void SelectObjectLights(const vur::render::PcRenderContext& renderer, const PlacedTransform& objectTransform,
                        std::size_t limit, LightSet& out);

} // namespace Engine::Render::DX9
