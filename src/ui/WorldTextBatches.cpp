/*
 * Splits glyph quads into indexed batches that 16-bit indices can address, and supplies the quads
 * and falloff values of world texts. Quads come from an installed source function through
 * BuildWorldTextQuads; BreakTextLines then groups them by page and image flag and passes each
 * group to the callback.
 */
#include "ui/WorldTextBatches.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Engine::Text {
namespace {

// Vertices come in fours, so a batch is flushed once it holds 65532 (16383 quads). Its highest
// index is then 65531, which still fits in 16 bits.
constexpr std::size_t BatchVertexLimit = 65531;

struct TextBatch {
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> indices;
    std::uint32_t page = 0;
    bool builtInImage = false;

    std::size_t VertexCount() const { return colours.size(); }
    void Clear() {
        positions.clear();
        uvs.clear();
        colours.clear();
        indices.clear();
    }
    // Does nothing when no quad was added, so the callback never gets an empty batch. The lists
    // are cleared only after the callback has returned.
    void Flush(const Render::ScreenGeometryCallback& callback) {
        if (indices.empty())
            return;
        callback(page, Render::ScreenGeometry{positions, uvs, colours}, indices, builtInImage);
        Clear();
    }
};

bool CornersFinite(const GlyphQuad& quad) {
    for (const auto& corner : quad.corners)
        for (float v : corner)
            if (!std::isfinite(v))
                return false;
    return true;
}

} // namespace

void BreakTextLines(std::span<const GlyphQuad> quads, std::uint32_t pageCount,
                    const Render::ScreenGeometryCallback& callback) {
    // Since the batch is shared by all calls, the callback must not call BreakTextLines itself.
    static TextBatch batch; // reused: its lists only grow
    // Drops what a call ended early by a throwing callback may have left behind.
    batch.Clear();
    for (std::uint32_t page = 0; page < pageCount; ++page) {
        // The quads need not be sorted by page, as the whole list is scanned once for each page. A
        // quad whose page is not below pageCount is not drawn.
        for (const GlyphQuad& quad : quads) {
            if (quad.page != page || !CornersFinite(quad))
                continue;
            const bool flagged = quad.builtInImage != 0;
            if (batch.VertexCount() > 0 && (flagged != batch.builtInImage || batch.VertexCount() > BatchVertexLimit))
                batch.Flush(callback);
            batch.page = page;
            batch.builtInImage = flagged;
            const auto first = static_cast<std::uint16_t>(batch.VertexCount());
            for (int c = 0; c < 4; ++c) {
                batch.positions.insert(batch.positions.end(), quad.corners[c], quad.corners[c] + 3);
                batch.uvs.insert(batch.uvs.end(), quad.uvs[c], quad.uvs[c] + 2);
                std::uint32_t colour = quad.colours[c];
                // Black is left as it is: 0x80FFC000 becomes 0x807F7F7F, but 0x80000000 passes
                // unchanged.
                if (flagged && (colour & 0xFFFFFF))
                    colour = (colour & 0xFF000000u) | 0x7F7F7F;
                batch.colours.push_back(colour);
            }
            for (std::uint16_t offset : {0, 1, 2, 0, 2, 3})
                batch.indices.push_back(static_cast<std::uint16_t>(first + offset));
        }
        // A batch carries one page number, so it must end before the next page starts.
        batch.Flush(callback);
    }
}

namespace {
// A static inside a function is built on first use, so a source can be installed even during
// static initialisation.
WorldTextQuadSource& InstalledQuadSource() {
    static WorldTextQuadSource source;
    return source;
}
} // namespace

void BuildWorldTextQuads(WorldTextQuads& out, const vur::ziz::GameObject& object, const World::TextVisual& visual) {
    out.glyphs.clear();
    out.background.clear();
    if (const WorldTextQuadSource& source = InstalledQuadSource())
        source(out, object, visual);
}

WorldTextQuadSource SetWorldTextQuadSource(WorldTextQuadSource source) {
    return std::exchange(InstalledQuadSource(), std::move(source));
}

std::span<const float> RadialFalloffTable() {
    static const std::vector<float> table = [] {
        std::vector<float> values(std::size_t{RadialFalloffSide} * RadialFalloffSide);
        const float centre = static_cast<float>(RadialFalloffSide) / 2.0f;
        for (std::uint32_t y = 0; y < RadialFalloffSide; ++y)
            for (std::uint32_t x = 0; x < RadialFalloffSide; ++x) {
                // Samples are taken at cell centres. For x = y = 32 both distances are 0.5 / 32,
                // giving about 0.978, the largest value stored; in the corners the distance
                // exceeds 1 and the maximum keeps the value at 0.
                const float dx = (static_cast<float>(x) + 0.5f - centre) / centre;
                const float dy = (static_cast<float>(y) + 0.5f - centre) / centre;
                values[std::size_t{y} * RadialFalloffSide + x] = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            }
        return values;
    }();
    return table;
}

} // namespace Engine::Text
