// The second game's player shadow: one frame's BuildPlayerShadow with 64 lights (48 point, 16 spot) and
// 200 casters of 100 owners around the player, as a share of a 16.67 ms frame and against the least any
// choice does (every light-to-caster distance). Heap allocations per frame are counted (goal: none).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/scene/ShadowPlayerLights.h"
#include "render/scene/WorldLights.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace S = Engine::Render::Shadows;

// One light in four is a spot, which makes 16 spots and 48 point lights, so a count divisible by
// four keeps that split exact.
constexpr int LightCount = 64;
constexpr int CasterCount = 200;

// The casters hold plain pointers to objects made through world, so the builder and both lists
// live and die together in one struct.
struct ShadowScene {
    Karnwick::Testing::WorldBuilder world{1};
    std::vector<Engine::Render::LightEntry> lights;
    std::vector<S::PlayerCasterEntry> casters;
    // This is also the spot of owner 55, at (5 * 4, 5 * 4, 0), so casters 110 and 111 sit right on
    // the player. The nearest light, number 27 at (18, 18, 5), is about 5.7 units away, within its
    // reach of 12.
    const float player[3] = {20.0f, 20.0f, 0.0f};
    const float camera[3] = {20.0f, 12.0f, 6.0f};

    ShadowScene() {
        // Lights on an 8 x 8 grid 6 units apart, 5 units up, reaching 12 units; every fourth a spot.
        for (int i = 0; i < LightCount; ++i) {
            Engine::Render::LightEntry e;
            // With eight lights to a row, the remainder 3 puts the spots in columns 3 and 7 of
            // every row.
            e.flags = i % 4 == 3 ? 2u : 0u;
            // The cast and shift bind before the OR, so the top byte takes i * 3 and the lower 24
            // bits are all set. The largest is 63 * 3 = 189, which still fits a byte and gives
            // 0xBDFFFFFF.
            e.colour = static_cast<std::uint32_t>(i * 3) << 24 | 0xFFFFFF;
            e.transform = Engine::Math::Transform::Value::Identity();
            e.transform.SetTranslation({static_cast<float>(i % 8) * 6.0f, static_cast<float>(i / 8) * 6.0f, 5.0f});
            // The flags are a field apart from the matrix, so the translation set above has to be
            // noted here as well.
            e.transformFlags.hasTranslation = 1;
            e.rangeStart = 0.5f;
            e.rangeEnd = 12.0f;
            e.outerAngle = 1.2f;
            lights.push_back(e);
        }
        // 100 owners on a 10 x 10 grid 4 units apart, each drawn as two casters.
        vur::ziz::GameObject* owner = nullptr;
        for (int i = 0; i < CasterCount; ++i) {
            // Integer division pairs the casters: 2 and 3 both give n = 1. An owner is made on the
            // even index and kept for the odd one, and since i starts at 0 the pointer is set
            // before its first use.
            const int n = i / 2;
            if (i % 2 == 0)
                owner = &world.Object()
                             .At(static_cast<float>(n % 10) * 4.0f, static_cast<float>(n / 10) * 4.0f, 0.0f)
                             .Box({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 2.0f})
                             .Get();
            S::PlayerCasterEntry e;
            e.drawn = e.owner = owner;
            e.transform = e.owner->worldTransform.matrix;
            e.transformFlags = e.owner->worldTransform.flags;
            e.casterPosition = static_cast<std::uint64_t>(i);
            casters.push_back(e);
        }
    }
};

// The first call builds the scene and later calls share it. Both benchmarks fetch it before their
// timed loops, so they measure the same data and building it costs them nothing.
ShadowScene& Scene() {
    static std::unique_ptr<ShadowScene> scene = std::make_unique<ShadowScene>();
    return *scene;
}

void BuildPlayerShadowFrame(benchmark::State& state) {
    ShadowScene& scene = Scene();
    // Scratch and block sit outside the lambda so that room gained in one frame carries over to
    // the next.
    S::PlayerShadowScratch scratch;
    Engine::Render::PlayerShadowBlock block;
    const auto frame = [&] {
        S::BuildPlayerShadow(scratch, scene.lights, scene.casters, scene.player, scene.camera,
                             S::PlayerShadowMinimumFade, block);
    };
    // These untimed frames let the buffers grow before the allocation count is read; otherwise
    // start-up growth would be spread over the result.
    frame();
    frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(block);
    }
    // Both sides are converted to double, so rare allocations still show: 5 in 1,000 iterations
    // gives 0.005 and not 0.
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["projections"] = block.projectionCount;
    state.counters["shadowed_casters"] = static_cast<double>(block.casters[0].size() + block.casters[1].size());
}
BENCHMARK(BuildPlayerShadowFrame)->Unit(benchmark::kMicrosecond);

// The least any choice does: every light-to-caster distance, the nearest kept per caster.
void ScanLightCasterDistances(benchmark::State& state) {
    ShadowScene& scene = Scene();
    for (auto _ : state) {
        float total = 0.0f;
        for (const S::PlayerCasterEntry& c : scene.casters) {
            const Engine::Math::Vec3 at = c.transform.Translation();
            // Close to the largest float, so the first light's squared distance replaces it.
            // Squares are enough to find the nearest and save the root.
            float nearest = 3.4e38f;
            for (const Engine::Render::LightEntry& light : scene.lights) {
                const Engine::Math::Vec3 d = light.transform.Translation() - at;
                const float d2 = Engine::Math::Dot(d, d);
                nearest = d2 < nearest ? d2 : nearest;
            }
            total += nearest;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ScanLightCasterDistances)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The two names must match the registered functions, since the results are looked up by them.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Player shadow of 64 lights and 200 casters against scanning their distances", "BuildPlayerShadowFrame",
          "ScanLightCasterDistances"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildPlayerShadowFrame");
    // The time is in seconds: 0.0005 prints as 0.500 ms and, divided by 1/60 and times 100, as
    // 3.00% of a frame.
    if (build > 0)
        std::printf("Player shadow of 64 lights and 200 casters: %.3f ms, %.2f%% of a 16.67 ms frame\n", build * 1e3,
                    build / (1.0 / 60.0) * 100.0);
    return 0;
}
