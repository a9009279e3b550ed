// The optimised-mesh pass's draw: an object's optimised mesh drawn again as a projected-texture receiver
// from its two vertex streams, with one texture whose alpha, replicated, modulates the diffuse alpha.
#pragma once

#include "render/dx9/resources/MeshCache.h"

#include <span>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The render-mode word of the receiver draw: blend kind 7 in the first game, 14 in the others, colour
// source 2, no depth write, alpha test passing on less, linear filtering.
std::uint32_t ReceiverRenderWord(int game);

// Needs a device and the frame: every range with triangles drawn from the two streams (format 1, the
// texture-coordinate sets swapped), the stage and sampler state put back after.
void DrawReceiverRanges(vur::render::PcRenderContext* context, StaticVertexBuffer* first, StaticVertexBuffer* second,
                        std::span<IndexGroup* const> ranges, IDirect3DBaseTexture9* texture);

} // namespace Engine::Render::DX9
