// The linked geometry of kind-46 modifiers: a trail record built from the modifier's geometry and queued
// for the world frame's linked-geometry step (FrameQueues' linkedGeometry).
#pragma once

#include "render/dx9/world/FrameQueues.h"

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render::DX9 {

// Stands in until the mesh-layer and trail draws build the record: it queues nothing.
void QueueTrailDraw(vur::ziz::GameObject& object, const World::Components::Modifier& modifier,
                    vur::render::PcRenderContext* renderer, const PlacedTransform& drawTransform,
                    std::vector<TrailDrawRecord>& queue);

} // namespace Engine::Render::DX9
