// The linked geometry of kind-46 modifiers: the ribbon of the trail the modifier carries built in its
// owner's space and queued, with the modifier's material, for the world frame's linked-geometry step
// (FrameQueues' linkedGeometry).
#pragma once

#include "render/dx9/world/FrameQueues.h"

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render::DX9 {

// Kind 46 only, with a renderer and a usable trail in the modifier's payload: appends a record when the
// ribbon has triangles.
void QueueTrailDraw(vur::ziz::GameObject& object, const World::Components::Modifier& modifier,
                    vur::render::PcRenderContext* renderer, const PlacedTransform& drawTransform,
                    std::vector<TrailDrawRecord>& queue);

} // namespace Engine::Render::DX9
