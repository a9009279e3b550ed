/*
 * Generates the vertices and indices that draw the screen bent toward a pinch centre.
 * BuildPinchGrid validates the parameters, works in grid units and converts to pixels and texture
 * coordinates at the end; AppendRowIndices then joins each row's points. Rows share no vertices,
 * so each one's indices depend on its own base alone.
 */
#include "fx/screen/PinchGrid.h"

#include "core/math/Conversions.h"
#include "core/math/FastTrig.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine::FX::ScreenEffects {
namespace {

bool PinchParametersFinite(const PinchParameters& p) {
    // gridSize is missing here because the caller's range test already rejects NaN and infinity.
    const float values[] = {p.exponent,        p.radiusShare, p.zoom,     p.centreOffset[0],
                            p.centreOffset[1], p.centre[0],   p.centre[1]};
    return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

// One row's strip: triangles (a, b, c) and (b, a, c) alternately, or the three edges of each.
void AppendRowIndices(std::uint32_t base, std::uint32_t columns, bool wireframe,
                      std::vector<std::uint32_t>& out) {
    // A row has 2 * columns points and two triangles fewer: 21 columns give 40. Swapping a and b
    // on odd steps keeps the winding the same along the strip.
    for (std::uint32_t k = 0; k + 2 < 2 * columns; ++k) {
        const std::uint32_t a = base + k, b = a + 1, c = a + 2;
        if (wireframe) {
            const std::uint32_t lines[6] = {a, b, b, c, c, a};
            out.insert(out.end(), std::begin(lines), std::end(lines));
        } else if (k % 2 == 0) {
            out.insert(out.end(), {a, b, c});
        } else {
            out.insert(out.end(), {b, a, c});
        }
    }
}

} // namespace

void BuildPinchGrid(const PinchParameters& p, std::uint32_t width, std::uint32_t height, FrameState& out) {
    out.pinchVertices.clear();
    out.pinchIndices.clear();
    const float n = p.gridSize;
    const std::uint8_t alphaByte = Math::TruncateToByte(p.alpha);
    // An early return leaves both arrays empty while pinchAlpha and pinchWireframe keep their
    // earlier values.
    if (width == 0 || height == 0 || !(n > 0.0f && n <= MaxPinchGridSize) || alphaByte == 0 ||
        p.exponent == 0.0f || !PinchParametersFinite(p))
        return;
    out.pinchAlpha = static_cast<float>(alphaByte) / 255.0f;
    out.pinchWireframe = p.wireframe;
    // Columns round down and rows round up: a size of 20.5 gives 20 cells across in 21 rows. A
    // size below 1 gives vertices but no triangles.
    const std::uint32_t cells = static_cast<std::uint32_t>(n);
    const std::uint32_t columns = cells + 1;
    const std::uint32_t rows = static_cast<std::uint32_t>(std::ceil(n));
    out.pinchVertices.reserve(2 * static_cast<std::size_t>(columns) * rows);
    out.pinchIndices.reserve((p.wireframe ? 12 : 6) * static_cast<std::size_t>(cells) * rows);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cx = (p.centre[0] + 0.5f) * n;
    const float cy = (p.centre[1] + 0.5f) * n;
    const float radius = p.radiusShare * n;
    // Half of what the zoom removes goes on each side, which keeps the grid centred: zoom 0.5
    // shifts it by 0.25.
    const float ou = p.centreOffset[0] + (1.0f - p.zoom) / 2.0f;
    const float ov = p.centreOffset[1] + (1.0f - p.zoom) / 2.0f;
    constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t base = static_cast<std::uint32_t>(out.pinchVertices.size());
        for (std::uint32_t i = 0; i < columns; ++i) {
            const float gx = static_cast<float>(i);
            // Upper and lower points alternate, which is the order the strip indices expect.
            for (const std::uint32_t row : {r, r + 1}) {
                const float gy = static_cast<float>(row);
                const float dx = gx - cx, dy = gy - cy;
                const float d2 = dx * dx + dy * dy;
                float px = gx, py = gy;
                // With radius 0 this is never true, so the division below can't be by zero.
                if (d2 < radius * radius) {
                    // The angle runs from 0 at the centre to a quarter turn at the radius, where
                    // the factor reaches 1 and meets the untouched points without a step. Halfway
                    // out with exponent 0.5 the factor is about 0.84. The lower bound keeps a
                    // negative exponent from raising zero.
                    const float t = std::clamp(std::sqrt(d2) * HalfPi / radius, 1e-7f, HalfPi);
                    const float s = std::pow(Math::FastSin(t), p.exponent);
                    px = cx + s * dx;
                    py = cy + s * dy;
                }
                // The position uses the moved point but the texture coordinate the original one;
                // that difference is what bends the image.
                out.pinchVertices.push_back({px * p.zoom * w / n + ou * w, py * p.zoom * h / n + ov * h,
                                             gx * p.zoom / n + ou, gy * p.zoom / n + ov});
            }
        }
        AppendRowIndices(base, columns, p.wireframe != 0, out.pinchIndices);
    }
}

} // namespace Engine::FX::ScreenEffects
