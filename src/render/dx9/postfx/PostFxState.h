// The baseline of the screen-space passes and their textured rectangle, drawn through the post-effect
// quad buffers (the renderer's quad index buffer and its 4 x 52-byte dynamic vertex buffer).
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct PostFxRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};
inline constexpr PostFxRect FullTextureRect{0.0f, 0.0f, 1.0f, 1.0f};

// No blending, alpha test, fog or depth test, colour writes red, green and blue, no culling; stages 0-3
// off with clamped, linear, unmipped samplers (border colour 0); the generator's material fields reset;
// then the current variant's vertex program bound (its result).
bool ResetPostFxState(vur::render::PcRenderContext* context);
// A quad over the pixel rectangle (shifted by half a pixel so texels meet pixels) with the colour
// (0xAARRGGBB) and the texture rectangle in all four coordinate sets; false when the post-effect buffers
// are missing or a call fails. Stream 0 is left to the renderer's binding to send again.
bool DrawPostFxRect(vur::render::PcRenderContext* context, const PostFxRect& rect, std::uint32_t colour,
                    const PostFxRect& uv);
// The same with coordinate set j moved by offsets[j] (the taps of a filter program).
bool DrawPostFxRectTaps(vur::render::PcRenderContext* context, const PostFxRect& rect, std::uint32_t colour,
                        const PostFxRect& uv, const float (&offsets)[4][2]);

// The input side of the programs' screen quads (pre-transformed x, y, z, rhw and one uv pair from user
// memory): no depth surface, no vertex program, stage 0 reading uv set 0 untransformed through a clamped,
// linear, unmipped sampler 0, and no textures on stages 1-3. False when any call fails (all are made).
bool SetScreenQuadInput(IDirect3DDevice9* device);

} // namespace Engine::Render::DX9
