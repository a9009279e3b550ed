#include "render/nodes/NodeUpdatePass.h"

#include "world/components/camerazones/CameraZones.h"

namespace Engine::Render {

// The camera zones run once per step, after the effects. The render-manager nodes themselves are not
// built yet: scripts create no nodes, so there is nothing more to update.
void NodeUpdatePass::Run(Core::RenderManagerPass& pass, bool) {
    World::Components::UpdateCameraZones(pass.worlds.worlds, pass.frameDelta);
}

} // namespace Engine::Render
