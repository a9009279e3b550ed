// The vertex input of full-screen passes: no streams and the declaration of vertex format 10.
#pragma once

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Streams 0 and 1 unbound, the declaration of format 10 (slot 18) bound, the renderer's vertex binding
// marked to be sent again, and the pending key's vertex colour on.
void ResetStreamsAndDeclaration(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
