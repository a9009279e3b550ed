#include "render/nodes/NodeUpdatePass.h"

namespace Engine::Render {

// Idle form until the render-manager nodes are built: scripts create no nodes.
void NodeUpdatePass::Run(Core::RenderManagerPass&, bool) {}

} // namespace Engine::Render
