// The per-vertex colours an object draw hands to its layers: the visual record's baked colours, or the
// renderer's own colour buffer filled from them (or zeroed) for as many vertices as the mesh has.
#pragma once

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}
namespace Engine::Render {
struct ObjectVisual;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Render::DX9 {

// baseFlags: the object's draw flags before the mask (bit 6: use the baked colours as they are); the
// renderer's render-flag word loses bit 5 when baked colours are used. Sets the renderer's colour override.
void PrepareVertexColours(vur::render::PcRenderContext& renderer, const ObjectVisual& visual,
                          const Resource::MeshRecord& mesh, std::uint32_t baseFlags);

} // namespace Engine::Render::DX9
