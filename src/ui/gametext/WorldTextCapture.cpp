/*
 * Works on the laid-out quads of a world text through their projection to the screen: measures
 * them, enlarges them, puts a rounded box behind them, or reduces them to a plain string with a
 * box, height and colour for a later redraw. AddToBounds is the common base, deciding which quads
 * count as visible. ScaleWorldText changes the quads in place, so bounds, backdrops and captures
 * made after it include the enlargement. CaptureWorldText keeps its line lists in static storage
 * and is therefore not reentrant.
 */
#include "core/config/Settings.h"
#include "text/ActionPlaceholders.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/WorldTextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Engine::Text {
namespace {

// Stops at the first corner that is not finite, so the points are complete only when it returns
// true.
bool ProjectQuad(const WorldTextProjection& projection, const WorldTextQuad& quad, ScreenPoint (&points)[4]) {
    for (int c = 0; c < 4; ++c) {
        points[c] = ProjectWorldPoint(projection, quad.corners[c][0], quad.corners[c][1], quad.corners[c][2]);
        if (!std::isfinite(points[c].x) || !std::isfinite(points[c].y) || !std::isfinite(points[c].w))
            return false;
    }
    return true;
}

std::uint32_t LargestAlpha(const WorldTextQuad& quad) {
    std::uint32_t alpha = 0;
    for (std::uint32_t c : quad.colours)
        alpha = std::max(alpha, c >> 24);
    return alpha;
}

// Quads that are fully transparent or fail to project leave the bounds untouched, so they cannot
// widen the box. One visible corner is enough to count. The tallest value is the height of a
// single quad, not of the block, and w is that of the last quad added.
void AddToBounds(WorldTextBounds& b, const WorldTextProjection& projection, const WorldTextQuad& quad) {
    const std::uint32_t alpha = LargestAlpha(quad);
    ScreenPoint points[4];
    if (alpha == 0 || !ProjectQuad(projection, quad, points))
        return;
    float top = points[0].y, bottom = points[0].y;
    for (const ScreenPoint& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    b.tallest = std::max(b.tallest, bottom - top);
    b.w = points[0].w;
    b.alpha = std::max(b.alpha, alpha);
}

// The limits are inverted, so the first quad added sets all four edges.
WorldTextBounds EmptyBounds() {
    WorldTextBounds b;
    b.minX = b.minY = std::numeric_limits<float>::max();
    b.maxX = b.maxY = -std::numeric_limits<float>::max();
    return b;
}

// Plain sum of the channels, 0 to 765, ignoring alpha: 0xFF102030 gives 16 + 32 + 48 = 96.
std::uint32_t Brightness(std::uint32_t colour) {
    return ((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF);
}

// The captured lines of one text, kept from frame to frame (main thread).
struct CapturedLine {
    std::string text;
    std::vector<std::int32_t> quads;
    WorldTextBounds bounds;
    std::uint32_t brightness = 0;
};

struct CaptureScratch {
    std::vector<CapturedLine> lines;
    std::size_t count = 0;
};

// Boxes that merely touch count as overlapping.
bool Overlap(const WorldTextBounds& a, const WorldTextBounds& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

} // namespace

// With no visible quad the edges keep their inverted limits, so test alpha before using them, as
// BuildWorldTextBackdrop does.
WorldTextBounds MeasureWorldText(const WorldTextProjection& projection, std::span<const WorldTextQuad> quads) {
    WorldTextBounds b = EmptyBounds();
    for (const WorldTextQuad& quad : quads)
        AddToBounds(b, projection, quad);
    return b;
}

// The factor depends on the width seen on screen, so the span is taken from projected x, while the
// scaling itself is done in the quads' own coordinates about the centre of their box. Depth stays
// as it is.
void ScaleWorldText(const WorldTextProjection& projection, std::span<WorldTextQuad> quads) {
    if (quads.empty() || Config::CurrentSettings().game.textSize == 100)
        return;
    float smallest = std::numeric_limits<float>::max(), largest = -std::numeric_limits<float>::max();
    float minX = smallest, maxX = largest, minY = smallest, maxY = largest;
    for (const WorldTextQuad& quad : quads)
        for (const auto& corner : quad.corners) {
            const float x = ProjectWorldPoint(projection, corner[0], corner[1], corner[2]).x;
            if (std::isfinite(x)) {
                smallest = std::min(smallest, x);
                largest = std::max(largest, x);
            }
            minX = std::min(minX, corner[0]);
            maxX = std::max(maxX, corner[0]);
            minY = std::min(minY, corner[1]);
            maxY = std::max(maxY, corner[1]);
        }
    const float span = largest - smallest;
    // Also leaves when no corner projected to a finite x, as the span is then negative.
    if (!(span > 0.0f) || !(projection.viewportWidth > 0.0f))
        return;
    const float f = UI::TextSizeFactor(span / projection.viewportWidth);
    const float cx = (minX + maxX) / 2.0f, cy = (minY + maxY) / 2.0f;
    for (WorldTextQuad& quad : quads)
        for (auto& corner : quad.corners) {
            // With cx 20 and f 1.5, a corner at 10 moves to 5 and one at 30 to 35.
            corner[0] = (corner[0] - cx) * f + cx;
            corner[1] = (corner[1] - cy) * f + cy;
        }
}

void BuildWorldTextBackdrop(const WorldTextProjection& projection, WorldTextGeometry& geometry) {
    const WorldTextBounds b = MeasureWorldText(projection, geometry.quads);
    if (b.alpha == 0)
        return;
    const float h = b.tallest;
    // A tallest quad of 20 gives paddings of 9 and 2 and a radius of 6.
    const float padX = std::round(h * 0.45f), padY = std::round(h * 0.12f), radius = std::round(h * 0.3f);
    const float left = b.minX - padX, right = b.maxX + padX, top = b.minY - padY, bottom = b.maxY + padY;
    const UI::RoundedBoxSlices slices = UI::RoundedBoxEdges(left, top, right, bottom, radius);
    const float(&xs)[4] = slices.xs;
    const float(&ys)[4] = slices.ys;
    const std::uint32_t colour = UI::TextBackdropColour(static_cast<float>(b.alpha) / 255.0f);
    // Taken before the sixteen new vertices are appended, so the indices stay right when the lists
    // already hold some.
    const auto first = static_cast<std::uint16_t>(geometry.backdropColours.size());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            geometry.backdropPositions.insert(geometry.backdropPositions.end(), {xs[c], ys[r], b.w});
            geometry.backdropUvs.insert(geometry.backdropUvs.end(), {UI::RoundedBoxUvEdges[c], UI::RoundedBoxUvEdges[r]});
            geometry.backdropColours.push_back(colour);
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The top left vertex of a cell in the 4 by 4 grid; the row below starts 4 further on.
            // The last cell has m = first + 10 and uses vertices 10, 11, 15 and 14 from first.
            const auto m = static_cast<std::uint16_t>(first + 4 * r + c);
            geometry.backdropIndices.insert(geometry.backdropIndices.end(),
                                            {m, static_cast<std::uint16_t>(m + 1), static_cast<std::uint16_t>(m + 5), m,
                                             static_cast<std::uint16_t>(m + 5), static_cast<std::uint16_t>(m + 4)});
        }
}

void CaptureWorldText(std::size_t slot, const WorldTextProjection& projection, const World::TextVisual& text,
                      const WorldTextGeometry& geometry) {
    static CaptureScratch scratch;
    scratch.count = 0;
    const std::vector<std::int32_t>& table = geometry.characterQuads;
    std::size_t base = 0;
    for (const World::TextVisual::Line& line : text.lines) {
        const std::size_t lineBase = base;
        // Advanced before a hidden line is skipped, because the character table counts the glyphs
        // of hidden lines too.
        base += line.glyphs.size();
        const VisibleRange range = VisibleCharacters(line);
        if (LineHidden(line) || range.first >= range.end)
            continue;
        if (scratch.lines.size() <= scratch.count)
            scratch.lines.emplace_back();
        CapturedLine& captured = scratch.lines[scratch.count];
        captured.text.clear();
        captured.quads.clear();
        for (std::size_t i = range.first; i < range.end; ++i) {
            const auto code = static_cast<unsigned char>(line.glyphs[i].code & 0xFF);
            // A later glyph at x 0 starts again at the left, so a space keeps it apart from the
            // text before it.
            if (i > range.first && line.glyphs[i].x == 0)
                captured.text.push_back(' ');
            // Control codes survive only if they stand for an action, which the redraw can show as
            // an icon. Others become spaces; a raw line feed would start a new line in
            // LayoutTextRuns.
            captured.text.push_back(code < 32 && !ActionForGlyphCode(code) ? ' ' : static_cast<char>(code));
            const std::size_t index = lineBase + i;
            if (index < table.size() && table[index] >= 0)
                captured.quads.push_back(table[index]);
        }
        captured.bounds = EmptyBounds();
        captured.brightness = 0;
        for (std::int32_t q : captured.quads) {
            const WorldTextQuad& quad = geometry.quads[static_cast<std::size_t>(q)];
            AddToBounds(captured.bounds, projection, quad);
            if (!quad.icon)
                for (std::uint32_t c : quad.colours)
                    if (c >> 24)
                        captured.brightness = std::max(captured.brightness, Brightness(c));
        }
        // The entry is not counted, so the next line overwrites it.
        if (captured.bounds.alpha == 0)
            continue;
        bool kept = true;
        for (std::size_t k = 0; k < scratch.count; ++k) {
            CapturedLine& earlier = scratch.lines[k];
            // The same text drawn twice over itself, as with a dark copy behind a bright one, is
            // captured once. The brighter copy takes the earlier one's place, which keeps the line
            // order; on a tie the earlier stays. Equal texts that lie apart are both kept.
            if (earlier.text != captured.text || !Overlap(earlier.bounds, captured.bounds))
                continue;
            if (earlier.brightness < captured.brightness)
                std::swap(earlier, captured);
            kept = false;
            break;
        }
        if (kept)
            ++scratch.count;
    }
    if (scratch.count == 0)
        return;
    CapturedText out;
    WorldTextBounds all = EmptyBounds();
    std::uint32_t brightest = 0;
    bool found = false;
    for (std::size_t k = 0; k < scratch.count; ++k) {
        const CapturedLine& line = scratch.lines[k];
        if (k > 0)
            out.text.push_back('\n');
        out.text += line.text;
        for (std::int32_t q : line.quads) {
            const WorldTextQuad& quad = geometry.quads[static_cast<std::size_t>(q)];
            AddToBounds(all, projection, quad);
            if (quad.icon)
                continue;
            // Among equally bright corners the last one wins. The found flag tells black text from
            // text whose visible quads are all icons, which falls back to white below.
            for (std::uint32_t c : quad.colours)
                if ((c >> 24) && (!found || Brightness(c) >= Brightness(brightest))) {
                    brightest = c;
                    found = true;
                }
        }
    }
    // At least 1, so that a zero screen size cannot divide. The box is stored as fractions of the
    // screen, which the redraw multiplies by its own frame size.
    const float sw = static_cast<float>(std::max<std::uint32_t>(projection.screenWidth, 1));
    const float sh = static_cast<float>(std::max<std::uint32_t>(projection.screenHeight, 1));
    out.left = all.minX / sw;
    out.top = all.minY / sh;
    out.right = all.maxX / sw;
    out.bottom = all.maxY / sh;
    out.height = all.tallest / sh;
    out.alpha = static_cast<float>(all.alpha) / 255.0f;
    out.colour = found ? brightest & 0xFFFFFFu : 0xFFFFFFu;
    StoreCapturedText(slot, std::move(out));
}

} // namespace Engine::Text
