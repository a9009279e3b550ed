/*
 * Builds a sweep gauge as a triangle fan round its centre. Build lays down the centre, the start
 * point and the corners passed, gets the sweep's end from AddEdgePoint, then joins neighbouring
 * vertices into triangles. Both go through AddVertex, which keeps positions and UVs in step. The
 * triangles name vertices by the order in which they were added, so that order must hold.
 */
#include "render/nodes/SweepGauge.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {

float TanOfGaugeTurn(double fraction) {
    constexpr double Turn = 6.2831854820251465; // 2 pi as a float
    return std::tan(static_cast<float>(fraction * Turn));
}

void NodeSweepGauge::AddVertex(float a, float b) {
    positions.insert(positions.end(), {cx + a * w * 0.5f, cy + b * h * 0.5f, depth});
    uvs.insert(uvs.end(), {a * 0.5f + 0.5f, 0.5f - b * 0.5f});
}

// For a t inside octant k the angle is taken from the middle of the edge the sweep is on, so the
// tangent stays within -1 to 1. With s = 1, t = 0.3 is in octant 2 on the left edge: a = -1, b =
// tan of -0.05 turn, about -0.32.
void NodeSweepGauge::AddEdgePoint(double t, int k, float s) {
    switch (k) {
    case 0: AddVertex(-s * TanOfGaugeTurn(t), 1.0f); break;
    case 7: AddVertex(-s * TanOfGaugeTurn(t - 1.0), 1.0f); break;
    case 1:
    case 2: AddVertex(-s, TanOfGaugeTurn(0.25 - t)); break;
    case 3:
    case 4: AddVertex(s * TanOfGaugeTurn(t - 0.5), -1.0f); break;
    default: AddVertex(s, TanOfGaugeTurn(t - 0.75)); break;
    }
}

NodeSweepGauge NodeSweepGauge::Build(float cx, float cy, float w, float h, float z, float value,
                                     std::uint32_t twinMode) {
    NodeSweepGauge g;
    g.cx = cx;
    g.cy = cy;
    g.w = w;
    g.h = h;
    g.depth = z;
    g.twinMode = twinMode;
    // NaN is caught first because std::clamp would let it through.
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    g.value = v;
    if (v == 0.0f)
        return g;
    g.positions.reserve(12 * 3);
    g.uvs.reserve(12 * 2);
    g.indices.reserve(30);
    const float s = v > 0.0f ? 1.0f : -1.0f;
    const float d = std::fabs(v);
    const bool full = d >= 0.999f;
    g.AddVertex(0.0f, 0.0f);
    g.AddVertex(s * TanOfGaugeTurn(1.0 / 1000.0), 1.0f);
    static constexpr float Octants[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
        if (i > 0 && !full && static_cast<float>(i) / 8.0f >= d)
            break;
        g.AddVertex(s * Octants[i][0], Octants[i][1]);
    }
    if (!full) {
        // An end exactly on a corner belongs to the octant before it: d = 0.25 gives k = 1, and
        // since the loop above stopped short of that corner, the edge point supplies it.
        const int k = std::clamp(static_cast<int>(std::ceil(8.0f * d)) - 1, 0, 7);
        g.AddEdgePoint(d, k, s);
        g.AddEdgePoint(static_cast<double>(d) + 0.01 * s, k, s);
    }
    auto triangle = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        g.indices.insert(g.indices.end(), {a, b, c});
    };
    // A full gauge leaves out the start point (vertex 1) and closes the ring from the last corner,
    // 9, to the top middle, 2.
    if (full) {
        if (s > 0.0f)
            triangle(9, 0, 2);
        else
            triangle(9, 2, 0);
    }
    const auto count = static_cast<std::uint16_t>(g.VertexCount());
    // The mirrored sweep swaps two corners so that both directions keep the same winding.
    for (std::uint16_t j = full ? 2 : 1; j + 1 < count; ++j) {
        if (s > 0.0f)
            triangle(j, 0, static_cast<std::uint16_t>(j + 1));
        else
            triangle(j, static_cast<std::uint16_t>(j + 1), 0);
    }
    return g;
}

} // namespace vur::ziz
