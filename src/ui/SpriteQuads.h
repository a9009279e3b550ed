// The screen geometry of an object sprite (render-manager node type 23): a picture, a horizontal bar, a
// vertical gauge, a shaded band or a frame over the node's rectangle of the viewport, drawn with one or
// two images of the object's material (a single material or a list), faded by the sprite's opacity
// through the vertex alpha and the alpha bytes of the material's fading layers. Main thread only (inside
// the renderers' frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render {
struct Material;
}
namespace vur::ziz {
struct Type23Params;
}

namespace Engine::UI {

// The viewport the rectangle's fractions refer to, in pixels, and its offsets.
struct ScreenArea {
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// One draw: the material entry (none: nothing to draw with), the triangles' position and UV indices, and
// the material's per-layer alpha bytes when the sprite fades it (empty: the layers' own).
struct SpriteDraw {
    Render::Material* material = nullptr;
    std::vector<std::uint16_t> positionIndices;
    std::vector<std::uint16_t> uvIndices;
    std::vector<std::uint8_t> alphas;
};

struct SpriteGeometry {
    std::vector<float> positions; // x, y, 1.0 per vertex, in pixels
    std::vector<float> uvs;       // u, v per entry
    std::vector<std::uint32_t> colours; // 0xAARRGGBB per vertex
    std::uint32_t screenTint = 0; // 0xAARRGGBB; the renderer fills the viewport with it first
    bool tinted = false;
    // The draws are the first DrawCount() records; the records past it keep their buffers for later.
    std::vector<SpriteDraw> draws;
    std::size_t drawCount = 0;

    std::size_t DrawCount() const { return drawCount; }
    std::span<const SpriteDraw> Draws() const { return {draws.data(), drawCount}; }
    // Every list empty (capacities kept), no draw and no tint.
    void Clear();
};

// 0 for an opacity not above 0, 255 from 1 up, else trunc(opacity x 255).
std::uint8_t OpacityByte(float opacity);

// Fills `out` (its capacities reused) with the sprite's geometry; empty for a viewport without size, both
// images -1 or a position that is not finite.
void BuildSpriteQuads(const vur::ziz::Type23Params& sprite, const ScreenArea& area, SpriteGeometry& out);

} // namespace Engine::UI
