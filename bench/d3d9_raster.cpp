// The rasteriser of our Direct3D 9 device at 1280 x 720: a full-screen quad, textured (bilinear,
// clamped) and blended (SRCALPHA, INVSRCALPHA) with the UI's stage set-up, in megapixels per second,
// against a memcpy of the same bytes (ratio printed); and a UI frame of 200 such quads of 128 x 72 that
// cover the screen twice, drawn as the UI draws (one triangle list from user memory), against the goal
// of 8 ms per frame so that menus stay fluent on this fallback. Also counts heap allocations per draw.
#include "D3D9BenchDevice.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "core/platform/NativeHandles.h"
#include "render/dx9/d3d9/D3D9.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Two benchmarks time draws on one shared device, and a third copies a frame's worth of bytes as
// their yardstick. The device is made once, with its scene open, its texture filled and both
// vertex lists built, so a timed pass does nothing but submit a ready list. The full-screen
// benchmark leaves its allocation figure in a file-wide variable, since the reporter hands back
// times only by benchmark name. The main function runs them all first, then turns those times into
// the printed ratio and goal lines.
constexpr UINT Width = 1280;
constexpr UINT Height = 720;
constexpr UINT TextureSide = 256;
constexpr int UiQuads = 200;

// The field order must match the vertex format set on the device: four position floats, the packed
// colour, then one texture pair, 28 bytes in all. The size of this struct is also the stride given
// to each draw.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// Appends two triangles, a-b-c and a-c-d, so six vertices per quad. Direct3D 9 puts pixel centres
// at whole coordinates, hence the half-pixel shift: a quad from 0 to 1280 spans -0.5 to 1279.5 and
// covers pixels 0 to 1279 exactly.
void AddQuad(std::vector<ScreenVertex>& out, float left, float top, float right, float bottom) {
    const D3DCOLOR colour = 0xC07F7F7F; // halved white at three-quarter alpha, as the UI sends it
    const ScreenVertex a{left - 0.5f, top - 0.5f, 0, 1, colour, 0, 0};
    const ScreenVertex b{right - 0.5f, top - 0.5f, 0, 1, colour, 1, 0};
    const ScreenVertex c{right - 0.5f, bottom - 0.5f, 0, 1, colour, 1, 1};
    const ScreenVertex d{left - 0.5f, bottom - 0.5f, 0, 1, colour, 0, 1};
    out.insert(out.end(), {a, b, c, a, c, d});
}

// One device with a 1280 x 720 back buffer and a 256 x 256 texture, in a scene with the UI's state.
struct BenchDevice {
    BenchDevice() {
        device = Karnwick::Bench::CreateBenchDevice(direct3d, Width, Height);
        device->CreateTexture(TextureSide, TextureSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                              nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < TextureSide; ++y) {
            // Rows are stepped in bytes by the pitch the lock returned, which may be larger than
            // the 1024 bytes of 256 texels.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                         static_cast<std::ptrdiff_t>(y) * locked.Pitch);
            // Red follows x, green follows y and blue their exclusive or, so neighbours differ and
            // filtering has real work: x = 3, y = 5 gives 0x80030506. The alpha of 0x80 keeps the
            // blend from being fully opaque.
            for (UINT x = 0; x < TextureSide; ++x)
                row[x] = 0x80000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF);
        }
        texture->UnlockRect(0);

        // The scene stays open from here on, so the benchmarks can draw without beginning one
        // themselves.
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Doubling undoes the halved vertex colour: 2 x 127/255 is about 0.996, so the texture's
        // colour comes through almost unchanged. Alpha is modulated without doubling, about 0.50 x
        // 0.75 = 0.38.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetTexture(0, texture);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);

        AddQuad(fullScreen, 0, 0, Width, Height);
        for (int layer = 0; layer < 2; ++layer)
            for (int i = 0; i < UiQuads / 2; ++i) {
                // Each layer is a grid of ten columns by ten rows, the second shifted by 5 and 3
                // pixels. Quad 37 of layer 1 starts at 7 x 128 + 5 = 901 and 3 x 72 + 3 = 219.
                const float left = static_cast<float>(i % 10) * 128.0f + static_cast<float>(layer) * 5.0f;
                const float top = static_cast<float>(i / 10) * 72.0f + static_cast<float>(layer) * 3.0f;
                AddQuad(uiFrame, left, top, left + 128.0f, top + 72.0f);
            }
    }
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    std::vector<ScreenVertex> fullScreen;
    std::vector<ScreenVertex> uiFrame;
};

// Built at the first call, which the benchmarks make before their timed loops.
BenchDevice& Bench() {
    static BenchDevice bench;
    return bench;
}

// Negative until the full-screen benchmark has run, which tells the main function to leave the
// line out.
double allocationsPerDraw = -1.0;

// Three vertices make a triangle: the full-screen list of 6 gives 2, the UI list of 1200 gives
// 400.
void Draw(const std::vector<ScreenVertex>& vertices) {
    Bench().device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                    vertices.data(), sizeof(ScreenVertex));
}

void RasteriseFullScreenQuad(benchmark::State& state) {
    const BenchDevice& bench = Bench();
    // Read after the device exists, so its set-up allocations are not charged to the draws.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::uint64_t draws = 0;
    for (auto _ : state) {
        Draw(bench.fullScreen);
        ++draws;
        benchmark::ClobberMemory();
    }
    // The library may call this function several times while it settles on an iteration count; the
    // last call's figure is the one that stays.
    allocationsPerDraw =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(draws);
    // The cast comes first so that the product is formed in 64 bits; one pass counts as 3,686,400
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height * 4);
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * Width * Height / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(RasteriseFullScreenQuad)->Unit(benchmark::kMillisecond);

void MemcpyFrame(benchmark::State& state) {
    static const std::vector<std::uint8_t> source(std::size_t{Width} * Height * 4, 0x5A);
    // Filled with zeros when built, so its memory has been written once before the timing starts.
    static std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(MemcpyFrame)->Unit(benchmark::kMillisecond);

void UiFrameOf200Quads(benchmark::State& state) {
    const BenchDevice& bench = Bench();
    for (auto _ : state) {
        Draw(bench.uiFrame);
        benchmark::ClobberMemory();
    }
    // Counts the full area of each quad, 1.8432 megapixels a frame, including what the second
    // layer pushes past the right and bottom edges.
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * UiQuads * 128 * 72 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(UiFrameOf200Quads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // The lookup names must equal the function names, since the registration macro uses those as
    // benchmark names.
    const double quad = reporter.Seconds("RasteriseFullScreenQuad");
    const double copy = reporter.Seconds("MemcpyFrame");
    const double ui = reporter.Seconds("UiFrameOf200Quads");
    if (quad > 0 && copy > 0)
        std::printf(
            "Full-screen textured, blended quad at %u x %u against memcpy of its bytes: engine %.3f ms "
            "(%.1f megapixels per second), reference %.3f ms, engine/reference time ratio %.1f\n",
            Width, Height, quad * 1e3, Width * Height / quad / 1e6, copy * 1e3, quad / copy);
    if (ui > 0)
        std::printf("UI frame of %d quads of 128 x 72 (the screen covered twice): %.2f ms, goal 8 ms (%s)\n",
                    UiQuads, ui * 1e3, ui <= 0.008 ? "met" : "missed");
    if (allocationsPerDraw >= 0)
        std::printf("Heap allocations per draw: %.2f\n", allocationsPerDraw);
    return 0;
}
