// The deferred emissive draws on our own Direct3D 9 layer: a frame of 200 small translucent draws captured
// into the queue (state block, vertex copy) and replayed, against the same 200 draws made at once (goal:
// at most 2 times). Also reports the heap allocations of a captured frame once the pool holds its records.
#include "D3D9BenchDevice.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/StateBlockPool.h"
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/deferred/DeferringDraws.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

constexpr int Draws = 200;
constexpr UINT Width = 320;
constexpr UINT Height = 240;

// Must match the FVF set below: four floats of pre-transformed position, then a 32-bit diffuse
// colour. Its size is also the stride given to every draw.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};

// One interface and device for the whole run, in the state the emissive draws leave it.
struct BenchDevice {
    BenchDevice() {
        device = Karnwick::Bench::CreateBenchDevice(direct3d, Width, Height);
        device->CreateDepthStencilSurface(Width, Height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                          nullptr);
        device->SetDepthStencilSurface(depth);
        // With the test always passing and depth writes off, no quad can hide another, so the
        // draws cost the same in whatever order they are made.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        // Additive blending: the source scaled by its alpha is added to what the target already
        // holds.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // 7 is the red, green and blue bits together; the target's alpha is left alone.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The pool needs the device before the first frame is captured; main takes it away again
        // after the last one.
        StateBlockPool::SetDevice(device);
        // 200 quads of 16 x 12 pixels over the target, two triangles each.
        for (int i = 0; i < Draws; ++i) {
            // Twenty quads fill a row of 320 pixels. Quad 37 falls in column 17 of row 1, at x =
            // 272, y = 12; the ten rows cover the upper 120 lines.
            const float x = static_cast<float>(i % 20) * 16.0f;
            const float y = static_cast<float>(i / 20) * 12.0f;
            // Alpha stays 0x80 for every quad, since the largest product, 199 * 0x010305 =
            // 0xC958E3, never reaches the top byte.
            const std::uint32_t c = 0x80000000u | static_cast<std::uint32_t>(i) * 0x010305u;
            const ScreenVertex quad[6] = {{x, y, 0.5f, 1, c},           {x + 16, y, 0.5f, 1, c},
                                          {x + 16, y + 12, 0.5f, 1, c}, {x, y, 0.5f, 1, c},
                                          {x + 16, y + 12, 0.5f, 1, c}, {x, y + 12, 0.5f, 1, c}};
            vertices.insert(vertices.end(), quad, quad + 6);
        }
        device->BeginScene();
    }
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* depth = nullptr;
    std::vector<ScreenVertex> vertices;
};

BenchDevice& Bench() {
    static BenchDevice bench;
    return bench;
}

// Both results are filled in by CapturedAndReplayed and printed by main; the -1 remains if that
// benchmark was not run.
double allocationsPerFrame = -1.0;
int deferredPerFrame = 0;

void CapturedAndReplayed(benchmark::State& state) {
    BenchDevice& bench = Bench();
    // One whole frame: open the queue, offer it each draw, replay, close. A draw the queue
    // declines is issued directly, so all 200 are still submitted and only the deferred count
    // drops.
    const auto frame = [&bench] {
        DeferredDrawQueue* queue = DeferredDrawQueue::Begin(bench.device);
        int deferred = 0;
        for (int i = 0; i < Draws; ++i)
            if (DeferUserPointerDraw(bench.device, &bench.vertices[6 * i], 2, sizeof(ScreenVertex)))
                ++deferred;
            else
                bench.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &bench.vertices[6 * i],
                                              sizeof(ScreenVertex));
        const bool replayed = DeferredDrawQueue::Replay(queue);
        DeferredDrawQueue::End(queue);
        // A failed replay shows up as -1 in the closing line instead of a believable count.
        deferredPerFrame = replayed ? deferred : -1;
    };
    frame(); // the pool's records, buffers and state blocks
    std::uint64_t frames = 0;
    // Read after the warm-up frame, so allocations made for first use are left out of the average.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        frame();
        ++frames;
        benchmark::ClobberMemory();
    }
    // An average over the timed frames: 400 allocations in 200 frames would give 2.00. The library
    // may call this function several times with different iteration counts, and the last call's
    // figure is the one kept.
    allocationsPerFrame =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(frames);
}
BENCHMARK(CapturedAndReplayed)->Unit(benchmark::kMillisecond);

// Uses the same device state, vertices and stride as the captured frame, so the difference in time
// is the cost of queueing and replaying.
void DrawnAtOnce(benchmark::State& state) {
    BenchDevice& bench = Bench();
    for (auto _ : state) {
        for (int i = 0; i < Draws; ++i)
            bench.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &bench.vertices[6 * i],
                                          sizeof(ScreenVertex));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DrawnAtOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int result = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Capture and replay of 200 emissive draws against drawing them at once (goal <= 2)",
          "CapturedAndReplayed", "DrawnAtOnce"}});
    // Has to follow the run, which is what sets these values.
    std::printf("draws deferred per frame: %d of %d; heap allocations per captured frame: %.2f\n",
                deferredPerFrame, Draws, allocationsPerFrame);
    StateBlockPool::SetDevice(nullptr);
    return result;
}
