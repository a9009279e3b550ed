// The composition chain's costs. On lavapipe under a private Xvfb, a 1280x720 frame of a flat scene with
// every post-process effect on, with glow, water and heat, and with the rift active and swirling, each
// against the same frame without them (lavapipe's ray march is CPU work: no goal for the rift); the rift's
// dust bake, which runs once per start.
// On the fake driver of the tests: the post-process chain's build and preparation of a frame with every
// effect on (goal: under 0.1 ms), against copying its step list, with the heap allocations per frame.
#include "HeapCount.h"
#include "LavapipeFrame.h"
#include "TimeRatio.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/RiftVortex.h"
#include "support/CompositionKit.h"
#include "support/FakeVulkan.h"
#include "support/PostEffectsKit.h"
#include "support/SceneFrameBuilder.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;
using namespace Karnwick::Testing;
using Karnwick::Bench::RunFrames;

constexpr std::uint32_t Width = 1280;
constexpr std::uint32_t Height = 720;

// A flat quad over the image with a transparent quad in front, then what the case adds.
void FlatScene(R::SceneFrame& scene) {
    AddFullScreenQuad(scene, 0xFF406080u, 0xFF406080u);
    SceneFrameBuilder builder(scene.width, scene.height);
    builder.Frame() = std::move(scene);
    const std::uint32_t tint = 0x80408060u;
    builder.Triangles(
        {SceneFrameBuilder::Vertex(-1, -1, 0.4f, tint), SceneFrameBuilder::Vertex(1, -1, 0.4f, tint),
         SceneFrameBuilder::Vertex(-1, 1, 0.4f, tint), SceneFrameBuilder::Vertex(1, 1, 0.4f, tint)},
        {0, 1, 2, 2, 1, 3});
    builder.LastItem().cullMode = 0;
    builder.LastItem().firstProjectionInput = R::NoScenePosition;
    scene = builder.Take();
}

// First, before lavapipe comes up: the chain's build and preparation on the fake driver: every effect on,
// history valid, targets and sets made by the first frame, so each further frame only rebuilds and checks the
// chain and its constants.
void BuildChainAndPrepare(benchmark::State& state) {
    TempFolder folder;
    FakeVulkan kit;
    if (!vk::Initialize(kit.Window())) {
        state.SkipWithError("the fake backend did not come up");
        return;
    }
    PostEffects effects;
    effects.Everything(Width, Height);
    const VkCommandBuffer commands = vk::Frames().slots[0].commandBuffer;
    vk::PostProcess::Prepare(commands, 0, {Width, Height}, effects.state, 1, 0);
    vk::PostProcess::Current().historyValid = true;
    std::uint64_t serial = 2;
    vk::PostProcess::Prepare(commands, 0, {Width, Height}, effects.state, serial++, 0);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        vk::PostProcess::Current().historyValid = true;
        benchmark::DoNotOptimize(
            vk::PostProcess::Prepare(commands, 0, {Width, Height}, effects.state, serial++, 0));
    }
    state.counters["allocations/frame"] = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                          static_cast<double>(state.iterations());
    state.counters["steps"] = static_cast<double>(vk::PostProcess::Current().records[0].steps.size());
    vk::Shutdown();
}
BENCHMARK(BuildChainAndPrepare)->Unit(benchmark::kMicrosecond);

// The reference: copying a step list of the same length.
void CopySteps(benchmark::State& state) {
    std::vector<vk::PostProcess::Step> source(46), target(46);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(vk::PostProcess::Step));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopySteps)->Unit(benchmark::kMicrosecond);

void PlainScene1280x720(benchmark::State& state) {
    RunFrames(state, {}, FlatScene);
}
BENCHMARK(PlainScene1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void EveryPostEffect1280x720(benchmark::State& state) {
    static PostEffects effects = [] {
        PostEffects e;
        e.Everything(Width, Height);
        return e;
    }();
    RunFrames(state, {}, [](R::SceneFrame& scene) {
        FlatScene(scene);
        scene.postParameters = effects.state;
    });
}
BENCHMARK(EveryPostEffect1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void GlowWaterHeat1280x720(benchmark::State& state) {
    RunFrames(state, {}, [](R::SceneFrame& scene) {
        FlatScene(scene);
        MarkGlow(scene, 0, 1);
        AddWaterQuad(scene, -0.6f, -0.2f, 0.6f, 0.9f);
        for (int i = 0; i < 8; ++i)
            AddHeatPatch(scene.screenEffects, 100.0f + 130.0f * static_cast<float>(i), 200, 120, 160, 0.03f,
                         Width, Height);
    });
}
BENCHMARK(GlowWaterHeat1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void RiftActive1280x720(benchmark::State& state) {
    RunFrames(state, {}, [](R::SceneFrame& scene) {
        FlatScene(scene);
        scene.opaqueItems.clear(); // the column in front of nothing
        ActiveRift(scene.rift, Width, Height);
        scene.rift.swirl = 1;
        scene.rift.progress = 0.4f;
    });
}
BENCHMARK(RiftActive1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bake of the 64^3 dust volume and its mip chain, as at every start of the pass.
void DustBake(benchmark::State& state) {
    if (!Karnwick::Bench::TheLavapipeFrame().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    for (auto _ : state)
        if (!vk::RiftVortex::BakeDust())
            state.SkipWithError("the bake failed");
}
BENCHMARK(DustBake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"1280x720 frame with every post-process effect against the plain frame on lavapipe",
          "EveryPostEffect1280x720/real_time", "PlainScene1280x720/real_time"},
         {"1280x720 frame with glow, water and 8 heat patches against the plain frame on lavapipe",
          "GlowWaterHeat1280x720/real_time", "PlainScene1280x720/real_time"},
         {"1280x720 frame with the rift active and swirling against the plain frame on lavapipe (no goal)",
          "RiftActive1280x720/real_time", "PlainScene1280x720/real_time"},
         {"post-process BuildChain and Prepare (46 steps; goal under 100 us) against copying 46 steps",
          "BuildChainAndPrepare", "CopySteps"}});
}
