// The pinch grid of the screen effects at 20 and at 512 cells: the engine's builder (polynomial sine)
// against the same grid computed with the C library's sinf and powf (the time ratio, vertices per
// millisecond and the largest difference in pixels are printed), and the heap allocations of a frame
// after the first, which must be 0: the frame's arrays keep their room.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/screen/FrameState.h"
#include "fx/screen/PinchGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

namespace Effects = Engine::FX::ScreenEffects;

constexpr std::uint32_t Width = 1280;
constexpr std::uint32_t Height = 720;

// Fields not set here keep the defaults of PinchParameters. Both builders get their parameters
// from this function, so their results can be compared vertex by vertex.
Effects::PinchParameters Pinch(float size) {
    Effects::PinchParameters p;
    p.gridSize = size;
    p.centre[0] = 0.1f;
    p.exponent = 0.6f;
    p.radiusShare = 0.4f;
    p.zoom = 1.0f;
    p.alpha = 200.0f;
    return p;
}

// The engine's grid written with sinf and powf: the same vertices and triangle strips.
void PinchWithLibm(const Effects::PinchParameters& p, std::vector<Effects::PinchVertex>& out,
                   std::vector<std::uint32_t>& indices) {
    // The capacity survives clear(), so later calls with the same size do not reallocate.
    out.clear();
    indices.clear();
    const float n = p.gridSize;
    // Columns count vertices along a row, rows count strips. A size of 20 gives 21 columns and 20
    // strips of 42 vertices, 840 in all.
    const std::uint32_t columns = static_cast<std::uint32_t>(n) + 1;
    const std::uint32_t rows = static_cast<std::uint32_t>(std::ceil(n));
    const float w = Width, h = Height;
    // The centre is an offset from the middle of the grid, turned into cells. With size 20,
    // centre[0] = 0.1 gives cx = 12, and radiusShare = 0.4 gives a radius of 8.
    const float cx = (p.centre[0] + 0.5f) * n, cy = (p.centre[1] + 0.5f) * n, radius = p.radiusShare * n;
    // Keeps a zoomed grid centred: with no centreOffset, zoom 0.5 gives 0.25, so the grid covers
    // 0.25 to 0.75 of the screen, while zoom 1 gives 0.
    const float ou = p.centreOffset[0] + (1.0f - p.zoom) / 2.0f,
                ov = p.centreOffset[1] + (1.0f - p.zoom) / 2.0f;
    constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;
    for (std::uint32_t r = 0; r < rows; ++r) {
        // Every strip has its own vertices, so indices start from its first one. A grid line
        // between two strips is stored twice.
        const std::uint32_t base = static_cast<std::uint32_t>(out.size());
        for (std::uint32_t i = 0; i < columns; ++i)
            for (const std::uint32_t row : {r, r + 1}) {
                // Each column adds its vertex on line r and then the one on line r + 1, the zigzag
                // order that the strip indices below depend on.
                const float gx = static_cast<float>(i), gy = static_cast<float>(row);
                const float dx = gx - cx, dy = gy - cy, d2 = dx * dx + dy * dy;
                float px = gx, py = gy;
                // Points on or outside the circle stay where they are. A radius of 0 lets no point
                // in, so the division by radius below never meets zero.
                if (d2 < radius * radius) {
                    // The distance maps to an angle from 0 to a quarter turn, so the scale nears 1
                    // at the rim and the pinch joins the still part without a step. The lower
                    // bound keeps the sine above zero, where a negative exponent would give
                    // infinity at the centre. With radius 8 and exponent 0.6, a point 4 cells out
                    // has s = 0.812 and moves to about 3.25 cells.
                    const float t = std::clamp(std::sqrt(d2) * HalfPi / radius, 1e-7f, HalfPi);
                    const float s = powf(sinf(t), p.exponent);
                    px = cx + s * dx;
                    py = cy + s * dy;
                }
                // The position uses the moved point, but the last two values use the unmoved gx
                // and gy. That difference is what bends the picture.
                out.push_back({px * p.zoom * w / n + ou * w, py * p.zoom * h / n + ov * h,
                               gx * p.zoom / n + ou, gy * p.zoom / n + ov});
            }
        // A strip of 42 vertices gives 40 triangles. Odd ones swap their first two indices to keep
        // the same winding: (0, 1, 2), then (2, 1, 3).
        for (std::uint32_t k = 0; k + 2 < 2 * columns; ++k) {
            const std::uint32_t a = base + k;
            if (k % 2 == 0)
                indices.insert(indices.end(), {a, a + 1, a + 2});
            else
                indices.insert(indices.end(), {a + 1, a, a + 2});
        }
    }
}

void PinchGrid(benchmark::State& state) {
    const Effects::PinchParameters p = Pinch(static_cast<float>(state.range(0)));
    Effects::FrameState frame;
    for (auto _ : state) {
        Effects::BuildPinchGrid(p, Width, Height, frame);
        benchmark::DoNotOptimize(frame.pinchVertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.pinchVertices.size()));
}
// The arguments become part of the benchmark names, such as PinchGrid/20, which main uses to look
// up the times.
BENCHMARK(PinchGrid)->Arg(20)->Arg(512)->Unit(benchmark::kMicrosecond);

void PinchGridLibm(benchmark::State& state) {
    const Effects::PinchParameters p = Pinch(static_cast<float>(state.range(0)));
    std::vector<Effects::PinchVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        PinchWithLibm(p, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vertices.size()));
}
BENCHMARK(PinchGridLibm)->Arg(20)->Arg(512)->Unit(benchmark::kMicrosecond);

// Frames after the first at both sizes, alternating, so that the arrays' room must cover the larger.
double AllocationsPerFrame() {
    Effects::FrameState frame;
    // The larger grid is built before counting starts. The loop then takes 20 cells on even n and
    // 512 on odd n, so room given up by a small frame would show as allocations in the next large
    // one.
    Effects::BuildPinchGrid(Pinch(512.0f), Width, Height, frame);
    constexpr int Frames = 20;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Frames; ++n)
        Effects::BuildPinchGrid(Pinch(n % 2 ? 512.0f : 20.0f), Width, Height, frame);
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Frames;
}

float LargestDifference(float size) {
    Effects::FrameState frame;
    std::vector<Effects::PinchVertex> reference;
    std::vector<std::uint32_t> indices;
    Effects::BuildPinchGrid(Pinch(size), Width, Height, frame);
    PinchWithLibm(Pinch(size), reference, indices);
    float largest = 0.0f;
    // Vertices are paired by index, so both builders must emit them in the same order, and the
    // engine's array must be at least as long as the reference. Only positions are compared.
    for (std::size_t i = 0; i < reference.size(); ++i)
        largest = std::max({largest, std::fabs(frame.pinchVertices[i].x - reference[i].x),
                            std::fabs(frame.pinchVertices[i].y - reference[i].y)});
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    for (const int size : {20, 512}) {
        const double engine = seconds.Seconds("PinchGrid/" + std::to_string(size));
        const double reference = seconds.Seconds("PinchGridLibm/" + std::to_string(size));
        // Both times are divisors below, so a size without two positive times is left out.
        if (engine <= 0.0 || reference <= 0.0)
            continue;
        // The count matches the layout of the strips: 840 vertices for 20 and 525312 for 512.
        // Dividing by seconds and by 1000 gives vertices per millisecond, so 840 in 10
        // microseconds is 84000.
        const double vertices = 2.0 * (size + 1) * size;
        std::printf(
            "pinch grid N = %d (%.0f vertices): engine %.0f vertices/ms, sinf and powf %.0f vertices/ms, "
            "engine/reference time ratio %.3f, largest difference %.3g px\n",
            size, vertices, vertices / engine / 1000.0, vertices / reference / 1000.0, engine / reference,
            static_cast<double>(LargestDifference(static_cast<float>(size))));
    }
    std::printf("pinch grid: heap allocations per frame after the first: %.2f\n", AllocationsPerFrame());
    return 0;
}
