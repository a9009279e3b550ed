// The Direct3D 9 renderer's own costs on our Direct3D 9 layer: a state-cache hit against a miss that
// reaches the device; a 1024 x 1024 texture upload of the texture cache and a 1920 x 1080 movie-frame
// upload against a memcpy of their bytes (goal: at most 2 times); an empty UI-only frame (clear, copy
// to the back buffer, present at 1280 x 720) against the 16.67 ms of a 60 Hz frame. Also counts heap
// allocations per UI-only frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/platform/NativeHandles.h"
#include "movies/MovieImage.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/ui/MovieImageDraw.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "resources/textures/TextureStore.h"
#include "world/view/ViewProjection.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

// Times paths of the renderer in pairs, an engine operation beside a cheaper or plainer reference,
// plus one whole frame on its own. The benchmarks that need a renderer share one, made on first
// use, and reach its device through the active render context. The source bytes are shared too, so
// an upload and its memory copy read the same buffer. State changed on the shared context has to
// be put back before a benchmark returns. The main function looks the times up by name and prints
// ratios.
constexpr int Width = 1280;
constexpr int Height = 720;
constexpr std::uint32_t TextureSide = 1024;
constexpr std::uint32_t MovieWidth = 1920;
constexpr std::uint32_t MovieHeight = 1080;

double allocationsPerFrame = -1;

// Several callers ignore the result and call this for its effect alone: the renderer must exist
// before they ask for the active context or its device.
Karnwick::Bench::BenchRenderer& Renderer() {
    static Karnwick::Bench::BenchRenderer renderer(Width, Height);
    return renderer;
}

// Gives null when no context is active, so it has to follow the call that brings the renderer up.
IDirect3DDevice9* Device() {
    vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    return context ? context->device : nullptr;
}

void CachedSetterHit(benchmark::State& state) {
    Renderer();
    IDirect3DDevice9* device = Device();
    FrameScope frame(false); // inside a frame, as the renderer's draws are: the lock is held already
    // Primes the cache with the value that the loop then repeats, so that even the first timed
    // call finds it already set.
    DeviceState::SetRenderState(device, D3DRS_ZENABLE, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceState::SetRenderState(device, D3DRS_ZENABLE, 1));
}
BENCHMARK(CachedSetterHit);

void CachedSetterMiss(benchmark::State& state) {
    Renderer();
    IDirect3DDevice9* device = Device();
    FrameScope frame(false);
    // Incremented before the mask, so the values run 1, 0, 1, 0 and each call asks for a different
    // value from the one before it.
    std::uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceState::SetRenderState(device, D3DRS_ZENABLE, ++value & 1));
}
BENCHMARK(CachedSetterMiss);

// Holds 4,194,304 bytes, four per texel. The first call comes before either timed loop, so filling
// it is not measured.
const std::vector<std::uint8_t>& TextureBytes() {
    static const std::vector<std::uint8_t> bytes(std::size_t{TextureSide} * TextureSide * 4, 0x5A);
    return bytes;
}

void TextureCacheUpload(benchmark::State& state) {
    Renderer();
    Engine::Resource::Textures::MipLayout layout;
    layout.data = TextureBytes().data();
    layout.size = TextureBytes().size();
    layout.width = TextureSide;
    layout.height = TextureSide;
    // The key stays the same for all passes while the version moves on, which keeps the uploads on
    // one texture instead of making a new one each time.
    layout.key = 1;
    std::uint64_t stamp = 0;
    for (auto _ : state) {
        layout.version = ++stamp; // a changed stamp: uploaded again into the same texture
        benchmark::DoNotOptimize(TextureCache::GetLayout(layout, false));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout.size));
}
BENCHMARK(TextureCacheUpload);

void TextureMemcpy(benchmark::State& state) {
    // Sized from the source, so both sides of the ratio handle the same number of bytes.
    static std::vector<std::uint8_t> target(TextureBytes().size());
    for (auto _ : state) {
        std::memcpy(target.data(), TextureBytes().data(), target.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TextureMemcpy);

const std::vector<std::uint8_t>& MovieBytes() {
    static const std::vector<std::uint8_t> bytes(std::size_t{MovieWidth} * MovieHeight * 4, 0x33);
    return bytes;
}

void MovieUpload(benchmark::State& state) {
    Renderer();
    Engine::Movies::MovieImage image;
    // The image only points at these bytes; they are static and so outlive it.
    image.pixels = MovieBytes().data();
    image.width = MovieWidth;
    image.height = MovieHeight;
    bool result = false;
    Engine::Render::UIFrame frame;
    // Drawn into a context of no size: the upload alone.
    vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    // Saved because the context is shared: without the restore after the loop, later benchmarks
    // would run with a width of zero.
    const std::uint32_t width = context->width;
    context->width = 0;
    std::uintptr_t identity = 0;
    for (auto _ : state) {
        // A new identity on each pass presents the same pixels as another frame.
        image.frameIdentity = ++identity;
        DrawMovieImage{result, image, {}}(frame);
    }
    context->width = width;
}
BENCHMARK(MovieUpload);

void MovieMemcpy(benchmark::State& state) {
    static std::vector<std::uint8_t> target(MovieBytes().size());
    for (auto _ : state) {
        std::memcpy(target.data(), MovieBytes().data(), target.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MovieMemcpy);

void EmptyUiOnlyFrame(benchmark::State& state) {
    Renderer();
    const Engine::Render::UIFrameBuilder nothing = [](Engine::Render::UIFrame&) {};
    // One frame outside the count and the timing, so that what is set up on a first frame does not
    // weigh on either.
    RenderUIOnlyFrame(nothing);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderUIOnlyFrame(nothing));
        ++frames;
    }
    // Divides by the frames counted in the loop. When the library calls the function again with
    // more iterations, the newer figure replaces this one.
    allocationsPerFrame = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / frames;
}
BENCHMARK(EmptyUiOnlyFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Prints a pair only if both times are positive, which also keeps the division valid. A goal
    // of 0 means none is set and no verdict is added; with a goal of 2.0, 900 us against 500 us
    // prints 1.80 and counts as met.
    const auto ratio = [&](const char* label, const char* engine, const char* reference, double goal) {
        const double a = reporter.Seconds(engine);
        const double b = reporter.Seconds(reference);
        if (a > 0 && b > 0)
            std::printf("%s: engine %.3f us, reference %.3f us, engine/reference time ratio %.2f%s\n", label,
                        a * 1e6, b * 1e6, a / b,
                        goal > 0 ? (a / b <= goal ? " (goal met)" : " (goal missed)") : "");
    };
    // No goal here: a ratio below 1 simply shows how much cheaper the hit is.
    ratio("State-cache hit against a miss that reaches the device", "CachedSetterHit", "CachedSetterMiss", 0);
    ratio("1024 x 1024 texture upload against memcpy", "TextureCacheUpload", "TextureMemcpy", 2.0);
    ratio("1920 x 1080 movie-frame upload against memcpy", "MovieUpload", "MovieMemcpy", 2.0);
    const double frame = reporter.Seconds("EmptyUiOnlyFrame");
    // The time is in seconds, so it is divided by 0.016667: a frame of 1.667 ms prints a ratio of
    // 0.100.
    if (frame > 0)
        std::printf("Empty UI-only frame at %d x %d: %.3f ms, against 16.67 ms: time ratio %.3f\n", Width,
                    Height, frame * 1e3, frame / 0.016667);
    if (allocationsPerFrame >= 0)
        std::printf("Heap allocations per UI-only frame: %.2f\n", allocationsPerFrame);
    return 0;
}
