#include "render/dx9/modifiers/LinkedGeometry.h"

#include "render/dx9/PcRenderContext.h"

namespace Engine::Render::DX9 {

void QueueTrailDraw(vur::ziz::GameObject&, const World::Components::Modifier&, vur::render::PcRenderContext*,
                    const PlacedTransform&, std::vector<TrailDrawRecord>&) {
    vur::render::JournalStep("linked geometry");
}

} // namespace Engine::Render::DX9
