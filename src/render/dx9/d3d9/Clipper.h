// The fixed pipeline after the vertex stage: a triangle of clip-space vertices is clipped against the
// view volume (0 <= z <= w, and a wide guard band across x and y, so a triangle crossing the near plane
// is cut, not dropped), divided by w and mapped through the viewport into pixels, as the rasteriser
// takes pre-transformed vertices. Pixel centres lie on integer coordinates, as on the platform.
#pragma once

#include "render/dx9/d3d9/VertexReader.h"
#include "render/dx9/d3d9/VertexStage.h"

#include <array>

namespace Engine::Render::DX9::D3D9 {

class Clipper {
public:
    static constexpr int MaxPolygon = 10;
    // The viewport and, for each of the rasteriser's stages, the coordinate set it reads (-1: none).
    void Setup(const D3DVIEWPORT9& viewport, const std::array<int, RasterStages>& sets);
    // The polygon of the clipped triangle as pixel-space vertices, in the triangle's winding; its
    // vertex count (0 when nothing is left, else 3 or more).
    int Clip(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
             std::array<RasterVertex, MaxPolygon>& polygon);
    RasterVertex Project(const ClipVertex& v) const;

private:
    float x_ = 0, y_ = 0, halfWidth_ = 0, halfHeight_ = 0, minZ_ = 0, depthRange_ = 1;
    std::array<int, RasterStages> sets_{};
    std::array<ClipVertex, MaxPolygon> first_{};
    std::array<ClipVertex, MaxPolygon> second_{};
};

} // namespace Engine::Render::DX9::D3D9
