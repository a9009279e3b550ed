// The third game's segment-chain pass: the ribbon trail of the segment chain that stepped last, drawn
// once a frame after the trails, with no object current, under the transform stack's base, culling off
// and the chain's fade as the first layer's alpha reference.
#pragma once

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Nothing without a current chain, while the rewind recorder plays back, or when the chain has no
// ribbon to draw. Otherwise render flags | 0x810 and scene flags without bit 10 and with bit 1 for the
// draw; both words are put back and the transform stack reset afterwards.
void DrawSegmentChains(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
