// Layouts of the post-effects' buffers (the resources themselves are the renderer object's, made by
// PcRenderContext::CreatePostFxTargets and its siblings in render/dx9/postfx/PostFxResources.cpp).
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace Engine::Render::DX9 {

// A vertex of the post-effect quad: pre-transformed position, colour and four coordinate pairs.
struct PostFxVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 1.0f;
    std::uint32_t colour = 0;
    float uv[4][2] = {};
};
static_assert(sizeof(PostFxVertex) == 52);

inline constexpr std::uint32_t PostFxVertexStride = sizeof(PostFxVertex);
inline constexpr std::int32_t PostFxVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX4;
// The heat-shimmer grid: 6 x 6 vertices of 36 bytes, 5 x 5 cells of two triangles.
inline constexpr std::uint32_t HeatShimmerVertexBytes = 36 * 36;
inline constexpr std::uint32_t HeatShimmerIndexCount = 150;

} // namespace Engine::Render::DX9
