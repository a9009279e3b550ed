// One world step of 500 animated objects with 40 bone objects each: every object plays a looping
// animation of a root channel and one channel per bone, started through an animation request. Each
// iteration runs the per-world update with the step's scratch arena and one animated-object pass, as the
// world step does (the per-object animation steps, then the pass that settles every object and syncs its
// bone records); prints the time of one step as a share of the 16.67 ms fixed step and the heap
// allocations per step, which must stay 0 once the scratch pool and the pose pool hold their blocks.
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/sets/AnimationSet.h"
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

constexpr int ObjectCount = 500;
constexpr int BoneCount = 40;
constexpr double StepMillis = 1000.0 / 60.0;

struct Scene {
    Karnwick::Testing::WorldBuilder builder;
    std::unique_ptr<Animation::ChannelSet> channels;
    Animation::AnimationSet set;
    std::vector<std::unique_ptr<Animation::AnimationSlots>> slots;

    Scene() {
        ChannelSetWriter writer;
        writer.Channel(0x0003)
            .Key(30, 0x0080)
            .Record(Rec().Vectors({{0, 0, 0}}))
            .Key(30, 0x0080)
            .Record(Rec().Vectors({{1, 0, 0}}));
        for (std::uint16_t bone = 0; bone < BoneCount; ++bone)
            writer.Channel(0x0003, bone)
                .Key(20, 0x0080)
                .Record(Rec().Vectors({{0, 0, 0.1f * bone}}))
                .Key(40, 0x0080)
                .Record(Rec().Vectors({{0, 0.1f, 0.1f * bone}}));
        channels = Animation::DecodeChannelSet(writer.Bytes(), 0x0B000001, 1);
        set.loopTarget = 0;
        Animation::AnimationSetEntry& entry = set.entries.emplace_back();
        entry.channelSets[0] = channels.get();
        entry.rate = 60.0f;
        entry.flagByte = 1; // root motion moves the object
        for (int i = 0; i < ObjectCount; ++i)
            Animated(static_cast<float>(i) * 3.0f);
    }

    void Animated(float x) {
        GameObject& o = builder.Object(Flags::Animated).At(x, 0.0f, 0.0f).Enter();
        o.hierarchyFlag = 1;
        o.state.active = 1;
        for (int b = 0; b < BoneCount; ++b) {
            GameObject& bone = builder.Object().At(x, 0.0f, 0.1f * static_cast<float>(b)).Get();
            bone.hierarchyFlag = 1;
            o.animation.partList.parts.push_back(&bone);
        }
        o.childTransformCount = BoneCount;
        o.childTransforms.resize(BoneCount);
        Animation::ObjectAnimationState& play = o.animation.playback;
        play.skeletonOwner = &o;
        slots.push_back(std::make_unique<Animation::AnimationSlots>());
        slots.back()->sets.assign(1, &set);
        play.slots = slots.back().get();
        Animation::RequestObjectAnimation(&o, 0, 1, nullptr);
    }
};

struct Figures {
    double allocationsPerStep = 0.0;
    std::size_t settled = 0;
} Measured;

void AnimatedObjectStep(benchmark::State& state) {
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    Scene scene;
    vur::ziz::WorldContainer& world = scene.builder.World();
    const auto step = [&] {
        Engine::Core::StepScratch scratch;
        Animation::AnimatedObjectPass pass(scratch.Arena());
        Engine::World::UpdateWorld(world, scratch.Arena(), pass);
        std::size_t settled = 0;
        for (const vur::ziz::ObjectEntry& entry : world.animatedList)
            settled += pass.Settled(entry.object) ? 1 : 0;
        Measured.settled = settled;
    };
    for (int warm = 0; warm < 8; ++warm)
        step();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    Measured.allocationsPerStep = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                  static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = Measured.allocationsPerStep;
    state.counters["settled"] = static_cast<double>(Measured.settled);
    for (const vur::ziz::ObjectEntry& entry : world.animatedList)
        if (entry.IsValid())
            Animation::ReleaseLayerTrackStates(entry.object->animation.playback.mainLayer.states, false);
}
BENCHMARK(AnimatedObjectStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Karnwick::Bench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double millis = reporter.Seconds("AnimatedObjectStep") * 1000.0;
    std::printf(
        "Animated objects (%d objects of %d bones, %zu settled): %.3f ms per step, %.2f %% of the %.2f ms "
        "step\n",
        ObjectCount, BoneCount, Measured.settled, millis, 100.0 * millis / StepMillis, StepMillis);
    std::printf("Animated objects: %.3f heap allocations per step\n", Measured.allocationsPerStep);
    return 0;
}
