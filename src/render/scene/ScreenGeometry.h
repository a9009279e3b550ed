// Screen-space triangles handed from a producer (the world-text emitter) to a renderer: one batch of
// parallel vertex lists in viewport pixels (origin top left, y downwards), the triangle indices, the page
// whose materials draw it, and whether it is drawn with the program's built-in image instead.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Engine::Render {

struct Material;
struct SceneFrame;

struct ScreenGeometry {
    std::span<const float> positions;          // x, y in pixels, then the reciprocal depth
    std::span<const float> uvs;                // two a vertex
    std::span<const std::uint32_t> colours;    // 8:8:8:8, alpha in the top byte
};

using ScreenGeometryCallback = std::function<void(std::uint32_t page, const ScreenGeometry& geometry,
                                                  std::span<const std::uint16_t> indices, bool builtInImage)>;

// Screen positions (x, y, then the reciprocal depth) as a screen-space draw takes them: x and y kept, depth
// 0. The draw is in front of the scene as Direct3D 9 draws pre-transformed vertices; the reciprocal
// depth, far outside the clip range, would lose every triangle.
void AssignScreenPositions(std::span<const float> positions, std::vector<float>& out);

// The Vulkan body of the callback for one world-text visual: a batch becomes a screen-space draw of the
// frame, with the built-in image or with the material layers of its page (a page without one draws
// nothing, as does a batch without indices).
struct DrawScreenGeometryBatch {
    std::span<Material* const> pages;
    SceneFrame* frame = nullptr;

    void operator()(std::uint32_t page, const ScreenGeometry& geometry, std::span<const std::uint16_t> indices,
                    bool builtInImage) const;
};

} // namespace Engine::Render
