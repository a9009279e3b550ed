#include "ui/gametext/WorldTextQuads.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace Engine::Text {
namespace {

// A batch holds at most 65532 vertices, so that its u16 indices never overflow.
constexpr std::size_t BatchVertexLimit = 65531;
constexpr std::uint32_t IconGrey = 0x7F7F7F;

constexpr std::size_t BatchVertexCapacity = BatchVertexLimit + 1 + 4;

// One batch's lists at their largest size, made on first use and written in place (no allocation and no
// growth checks per vertex); the callback sees the filled part.
struct TextBatch {
    std::unique_ptr<float[]> positions{new float[3 * BatchVertexCapacity]};
    std::unique_ptr<float[]> uvs{new float[2 * BatchVertexCapacity]};
    std::unique_ptr<std::uint32_t[]> colours{new std::uint32_t[BatchVertexCapacity]};
    std::unique_ptr<std::uint16_t[]> indices{new std::uint16_t[BatchVertexCapacity / 4 * 6]};
    std::size_t vertices = 0;
    std::uint32_t page = 0;
    bool icon = false;

    void Flush(const Render::ScreenGeometryCallback& callback) {
        if (vertices == 0)
            return;
        if (icon)
            for (std::size_t i = 0; i < vertices; ++i)
                if (colours[i] & 0xFFFFFFu)
                    colours[i] = (colours[i] & 0xFF000000u) | IconGrey;
        callback(page,
                 Render::ScreenGeometry{{positions.get(), 3 * vertices}, {uvs.get(), 2 * vertices}, {colours.get(), vertices}},
                 {indices.get(), vertices / 4 * 6}, icon);
        vertices = 0;
    }
};

// The projection's values as locals (kept in registers while the batch is written), with the
// perspective division chosen once a submission.
template <bool Perspective>
struct BatchProjection {
    explicit BatchProjection(const WorldTextProjection& p)
        : xScale(p.xScale), yScale(p.yScale), xOffset(p.xOffset), yOffset(p.yOffset),
          bottom(2.0f * p.viewportTop + p.viewportHeight) {}
    // ProjectWorldPointAt, term for term.
    void Project(float x, float y, float w, float* out) const {
        const float xp = Perspective ? x * w : x;
        const float yp = Perspective ? y * w : y;
        out[0] = xOffset + xScale * xp;
        out[1] = bottom - (yOffset - yScale * yp);
        out[2] = w;
    }
    float xScale, yScale, xOffset, yOffset, bottom;
};

bool Finite(const float* v, int n) {
    bool finite = true;
    for (int i = 0; i < n; ++i)
        finite &= std::isfinite(v[i]);
    return finite;
}

template <bool Perspective>
void SubmitBatches(const WorldTextProjection& projection, std::span<const WorldTextQuad> quads,
                   std::uint32_t pageCount, const Render::ScreenGeometryCallback& callback) {
    static TextBatch batch; // main thread only
    batch.vertices = 0;
    const BatchProjection<Perspective> project(projection);
    // A line's quads share their depth: its reciprocal is worked out once for a run of them.
    std::uint32_t lastZ = std::bit_cast<std::uint32_t>(1.0f);
    float lastW = 1.0f;
    for (std::uint32_t page = 0; page < pageCount; ++page) {
        for (const WorldTextQuad& quad : quads) {
            if (quad.page < 0 || static_cast<std::uint32_t>(quad.page) != page)
                continue;
            const bool icon = quad.icon != 0;
            if (batch.vertices > 0 && (icon != batch.icon || batch.vertices > BatchVertexLimit))
                batch.Flush(callback);
            const std::size_t n = batch.vertices;
            float* position = &batch.positions[3 * n];
            const float z = quad.corners[0][2];
            if (std::bit_cast<std::uint32_t>(z) != lastZ) { // bits: -0 and +0 differ in 1/z
                lastZ = std::bit_cast<std::uint32_t>(z);
                lastW = 1.0f / z;
            }
            const float w = lastW;
            if (quad.corners[1][2] == z && quad.corners[2][2] == z && quad.corners[3][2] == z) {
                for (int c = 0; c < 4; ++c)
                    project.Project(quad.corners[c][0], quad.corners[c][1], w, position + 3 * c);
            } else {
                for (int c = 0; c < 4; ++c)
                    project.Project(quad.corners[c][0], quad.corners[c][1], 1.0f / quad.corners[c][2],
                                    position + 3 * c);
            }
            if (!Finite(position, 12))
                continue;
            batch.page = page;
            batch.icon = icon;
            std::memcpy(&batch.uvs[2 * n], quad.uvs, sizeof quad.uvs);
            std::memcpy(&batch.colours[n], quad.colours, sizeof quad.colours);
            std::uint16_t* index = &batch.indices[n / 4 * 6];
            const auto first = static_cast<std::uint16_t>(n);
            const std::uint16_t offsets[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                index[i] = static_cast<std::uint16_t>(first + offsets[i]);
            batch.vertices = n + 4;
        }
        batch.Flush(callback);
    }
}

} // namespace

void SubmitWorldTextBatches(const WorldTextProjection& projection, std::span<const WorldTextQuad> quads,
                            std::uint32_t pageCount, const Render::ScreenGeometryCallback& callback) {
    if (projection.perspective)
        SubmitBatches<true>(projection, quads, pageCount, callback);
    else
        SubmitBatches<false>(projection, quads, pageCount, callback);
}

} // namespace Engine::Text
