// World text on the screen: the glyph quads of a text visual, broken into screen-geometry batches that a
// renderer draws (render/scene/ScreenGeometry.h); flagged batches are gamepad icons, drawn with the icon
// atlas (ui/icons/GamepadIcons.h).
#pragma once

#include "render/scene/ScreenGeometry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World {
struct TextVisual;
}

namespace Engine::Text {

// One glyph quad in viewport pixels: corners in drawing order (c, c+1, c+2, c+3 make the triangles
// c, c+1, c+2 and c, c+2, c+3).
struct GlyphQuad {
    std::uint32_t page = 0;
    float corners[4][3] = {};
    float uvs[4][2] = {};
    std::uint32_t colours[4] = {};
    std::uint8_t builtInImage = 0;
};
static_assert(sizeof(GlyphQuad) == 104);

// Hands the quads to the callback page by page (pages 0 to pageCount - 1, each in quad order): a batch
// ends when the built-in-image flag changes or before a quad that would follow more than 65531 vertices;
// quads with a corner that is not finite are left out; a flagged batch has every colour whose RGB part is
// not 0 replaced by 0x7F7F7F with its alpha kept.
void BreakTextLines(std::span<const GlyphQuad> quads, std::uint32_t pageCount,
                    const Render::ScreenGeometryCallback& callback);

// The quads of a world-text visual: its glyphs, and the background quads drawn behind them with the
// radial falloff.
struct WorldTextQuads {
    std::vector<GlyphQuad> glyphs;
    std::vector<GlyphQuad> background;
};

// The quads of a world-text visual: what the installed source gives (none without one; the glyph layout
// of world texts stands in for now). Both lists are cleared first.
void BuildWorldTextQuads(WorldTextQuads& out, const vur::ziz::GameObject& object, const World::TextVisual& visual);
using WorldTextQuadSource =
    std::function<void(WorldTextQuads& out, const vur::ziz::GameObject&, const World::TextVisual&)>;
// Installs the source (an empty function removes it); returns the one installed before.
WorldTextQuadSource SetWorldTextQuadSource(WorldTextQuadSource source);

// The falloff behind world texts: 64 x 64 values, row by row, 1 at the centre falling linearly to 0 at
// the inscribed circle (0 beyond); built on the first call (thread-safe).
inline constexpr std::uint32_t RadialFalloffSide = 64;
std::span<const float> RadialFalloffTable();

} // namespace Engine::Text
