// The Direct3D 9 world frame's phases of the render-manager nodes: the Auto list in phase 0, the Explicit
// list in phase 1, the AutoHigh list in phase 2. A phase draws the nodes of its list that are Active and
// not Suspended; until the node geometry exists it gathers them (object sprites build their quads) and
// draws nothing.
#pragma once

#include "render/nodes/RenderManagerNode.h"

#include <cstddef>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The number of nodes the phase would draw.
std::size_t RenderManagerNodeListPhase(vur::render::PcRenderContext* context, vur::ziz::WorldContainer& world,
                                       const vur::ziz::NodeList& list, int phase);

} // namespace Engine::Render::DX9
