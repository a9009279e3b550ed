/*
 * Replaces the world-text quad source for the object's lifetime with a lambda that turns each
 * glyph of a visual into one plain quad, and counts calls and quads. The lambda captures this, so
 * the object must live as long as the lambda is installed; the destructor hands the previous
 * source back.
 */
#include "support/WorldTextDouble.h"

#include "world/view/TextVisuals.h"

namespace Karnwick::Testing {

WorldTextDouble::WorldTextDouble() {
    previous_ = Engine::Text::SetWorldTextQuadSource(
        [this](Engine::Text::WorldTextQuads& out, const vur::ziz::GameObject&,
               const Engine::World::TextVisual& visual) {
            ++layouts;
            for (const Engine::World::TextVisual::Glyph& glyph : visual.glyphs) {
                // Mode 2 marks a background quad.
                const bool background = ((glyph.code >> 16) & 0xF) == 2;
                Engine::Text::GlyphQuad& quad = background ? out.background.emplace_back() : out.glyphs.emplace_back();
                const float x0 = glyph.x, y0 = glyph.y;
                const float x1 = x0 + glyph.width, y1 = y0 + glyph.height;
                // Corners and uvs run in the same order, so index 1 pairs (x1, y0) with uv (1, 0).
                const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int c = 0; c < 4; ++c) {
                    quad.corners[c][0] = corners[c][0];
                    quad.corners[c][1] = corners[c][1];
                    quad.uvs[c][0] = uvs[c][0];
                    quad.uvs[c][1] = uvs[c][1];
                    quad.colours[c] = glyph.colour;
                }
                // Code 0x10341 gives page 3 and mode 1, a built-in image.
                quad.page = (glyph.code >> 8) & 0xFF;
                quad.builtInImage = ((glyph.code >> 16) & 0xF) == 1 ? 1 : 0;
                ++quads;
            }
        });
}

WorldTextDouble::~WorldTextDouble() {
    Engine::Text::SetWorldTextQuadSource(std::move(previous_));
}

} // namespace Karnwick::Testing
