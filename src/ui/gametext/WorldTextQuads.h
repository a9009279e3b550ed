// World texts on the screen: a text visual's laid-out characters turned into textured quads in camera
// space (glyphs of the page fonts or gamepad icons), with the six animation effects, the "text_size"
// enlargement, the rounded backdrop and the hand-over of texts that a UI face redraws (capture slots);
// then the quads projected to the screen and handed to the renderer in batches. Main thread only (the
// renderers build world texts inside their frame; the text generator and the capture slots are not locked).
#pragma once

#include "render/scene/ScreenGeometry.h"
#include "world/view/TextVisuals.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Resource {
struct GraphicObject;
namespace Textures {
struct Texture;
}
} // namespace Engine::Resource

namespace Engine::Text {

// The renderer's camera and viewport. A camera-space point (x, y, z) lands on the screen at
// x' = xOffset + xScale * x/z, y' = 2 * viewportTop + viewportHeight - (yOffset - yScale * y/z), w' = 1/z
// (x and y unscaled by z without perspective).
struct WorldTextProjection {
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float viewportLeft = 0.0f;
    float viewportTop = 0.0f;
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    float xScale = 1.0f;
    float yScale = 1.0f;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    std::uint8_t perspective = 1;
};

struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
};
ScreenPoint ProjectWorldPoint(const WorldTextProjection& projection, float x, float y, float z);
// ProjectWorldPoint with w = 1 / z already worked out (the corners of a quad share their depth).
inline ScreenPoint ProjectWorldPointAt(const WorldTextProjection& p, float x, float y, float w) {
    const float xp = p.perspective ? x * w : x;
    const float yp = p.perspective ? y * w : y;
    return {p.xOffset + p.xScale * xp, 2.0f * p.viewportTop + p.viewportHeight - (p.yOffset - p.yScale * yp), w};
}

// One animation effect of a text: type 1 fade out, 2 pulse, 3 gradient, 4 colour, 5 wave, 6 shake over a
// character range of one line (start and count codes as the text visual resolves them).
struct WorldTextEffect {
    std::uint32_t type = 0;
    std::uint32_t line = 0;
    std::int32_t startCode = 0;
    std::int32_t countCode = 0;
    std::uint8_t timed = 0;
    std::uint8_t inverted = 0;
    float duration = 0.0f;
    float elapsed = 0.0f;
    std::uint32_t colours[4] = {}; // A, B, C, D
    float waveAmplitude = 0.0f;
    float waveSpeed = 0.0f;
    float waveFrequency = 0.0f;
    float shakeX = 0.0f;
    float shakeY = 0.0f;
};

// The text visual's running script effects as effects (the word layout is in docs/ui.md), appended to out
// after clearing it.
void CollectWorldTextEffects(const World::TextVisual& text, std::vector<WorldTextEffect>& out);

// One quad: corners in camera space and their UVs in the order left-top, left-bottom, right-bottom,
// right-top; `icon` set when it shows a gamepad icon of the icon atlas instead of a glyph.
struct WorldTextQuad {
    std::int32_t page = 0;
    float corners[4][3] = {};
    float uvs[4][2] = {};
    std::uint32_t colours[4] = {};
    std::uint8_t icon = 0;
};
static_assert(sizeof(WorldTextQuad) == 104);

// A text's quads, the fonts of its pages and its backdrop (screen x', y', w' per vertex, drawn with the
// rounded-box texture before the text). Reused from frame to frame: building clears it, capacities kept.
struct WorldTextGeometry {
    static constexpr std::size_t MaxPages = 64;
    const Resource::GraphicObject* fonts[MaxPages] = {};
    std::uint32_t pageCount = 0;
    std::vector<WorldTextQuad> quads;
    std::vector<float> backdropPositions;
    std::vector<float> backdropUvs;
    std::vector<std::uint32_t> backdropColours;
    std::vector<std::uint16_t> backdropIndices;
    // Per character of the text (lines in order, at most the capacity): its quad, or -1.
    std::vector<std::int32_t> characterQuads;

    void Clear();
};

// What is drawn: the visual's resource key, its font material (a single font, or a list of one font per
// page) and its text record with the effects that run on it.
struct WorldTextSource {
    std::uint32_t key = 0;
    const Resource::GraphicObject* fonts = nullptr;
    const World::TextVisual* text = nullptr;
    std::span<const WorldTextEffect> effects;
};

// The font of a page: a single font for every page; a list's entry `page`, else entry 0; none for an
// entry that is not a single font.
const Resource::GraphicObject* FontForPage(const Resource::GraphicObject* fonts, std::uint32_t page);
// The font texture of a font (its first layer's texture when that has a glyph table); none otherwise.
const Resource::Textures::Texture* FontTextureOf(const Resource::GraphicObject* font);

// The horizontal offset that aligns the row starting at `first` (up to the next character with x = 0):
// centre 1, right 2, else 0.
int RowAlignOffset(std::span<const World::TextVisual::Glyph> glyphs, std::size_t first, int alignment);

struct WorldCharBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
// Builds the text's quads with their effects; for the first two games' tutorial and subtitle keys either
// captures the text into its slot (no quads) or enlarges it by "text_size" and adds its backdrop.
void BuildWorldTextQuads(const WorldTextProjection& projection, const WorldTextSource& source,
                         WorldTextGeometry& out);

// The bounds of the quads with alpha whose projected corners are finite.
struct WorldTextBounds {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    float tallest = 0.0f;
    float w = 0.0f;
    std::uint32_t alpha = 0;
};
WorldTextBounds MeasureWorldText(const WorldTextProjection& projection, std::span<const WorldTextQuad> quads);
void ScaleWorldText(const WorldTextProjection& projection, std::span<WorldTextQuad> quads);
void BuildWorldTextBackdrop(const WorldTextProjection& projection, WorldTextGeometry& geometry);

// Hands the quads to the callback (page, screen positions x', y', w' per vertex with their UVs and colours,
// u16 triangle indices, icon flag) page by page (each in quad order): a batch ends when the icon flag
// changes or before a quad that would follow more than 65531 vertices; quads with a projected corner that
// is not finite are left out; an icon batch has every colour whose RGB is not 0 turned grey (0x7F7F7F,
// alpha kept).
void SubmitWorldTextBatches(const WorldTextProjection& projection, std::span<const WorldTextQuad> quads,
                            std::uint32_t pageCount, const Render::ScreenGeometryCallback& callback);

// The shared text generator (shake): seed 1 at start, kept across frames.
std::uint32_t NextTextRandom();
void SeedTextRandom(std::uint32_t seed);

} // namespace Engine::Text
