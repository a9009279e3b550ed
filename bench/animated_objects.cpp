// One world step of 500 animated objects with 40 bone objects each: every object plays a looping
// animation of a root channel and one channel per bone, started through an animation request. Each
// iteration runs the per-world update with the step's scratch arena and one animated-object pass, as the
// world step does (the per-object animation steps, then the pass that settles every object and syncs its
// bone records), and in turn with it a plain reference of the same scene (AnimationReference.h). Prints
// the time of one step as a share of the 16.67 ms fixed step, the time per bone of both and their ratio,
// and the heap allocations per step, which must stay 0 once the scratch pool and the pose pool hold their
// blocks.
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/sets/AnimationSet.h"
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "support/AnimatedOwner.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"

#include "AlternatingTimes.h"
#include "AnimationReference.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;
namespace Ref = Karnwick::Bench::Reference;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

constexpr int ObjectCount = 500;
constexpr int BoneCount = 40;
constexpr double StepMillis = 1000.0 / 60.0;
constexpr float StepSeconds = 1.0f / 60.0f;

// The root's two keys (30 frames each) and bone b's two keys (20 and 40 frames): positions only.
constexpr float RootPoints[2][3] = {{0, 0, 0}, {1, 0, 0}};
constexpr std::uint16_t RootFrames[2] = {30, 30};
constexpr std::uint16_t BoneFrames[2] = {20, 40};
Ref::Key BoneKey(int bone, int key) {
    Ref::Key k;
    k.seconds = BoneFrames[key] / 60.0f;
    k.position[0] = 0.0f;
    k.position[1] = key == 0 ? 0.0f : 0.1f;
    k.position[2] = 0.1f * static_cast<float>(bone);
    return k;
}

struct Scene {
    Karnwick::Testing::WorldBuilder builder;
    std::unique_ptr<Animation::ChannelSet> channels;
    Animation::AnimationSet set;
    std::vector<std::unique_ptr<Animation::AnimationSlots>> slots;

    Scene() {
        ChannelSetWriter writer;
        Karnwick::Testing::ChannelWriter& root = writer.Channel(0x0003);
        for (int k = 0; k < 2; ++k)
            root.Key(RootFrames[k], 0x0080)
                .Record(Rec().Vectors({{RootPoints[k][0], RootPoints[k][1], RootPoints[k][2]}}));
        for (std::uint16_t bone = 0; bone < BoneCount; ++bone) {
            Karnwick::Testing::ChannelWriter& channel = writer.Channel(0x0003, bone);
            for (int k = 0; k < 2; ++k) {
                const Ref::Key key = BoneKey(bone, k);
                channel.Key(BoneFrames[k], 0x0080)
                    .Record(Rec().Vectors({{key.position[0], key.position[1], key.position[2]}}));
            }
        }
        channels = Animation::DecodeChannelSet(writer.Bytes(), 0x0B000001, 1);
        set.loopTarget = 0;
        Animation::AnimationSetEntry& entry = set.entries.emplace_back();
        entry.channelSets[0] = channels.get();
        entry.rate = 60.0f;
        entry.flagByte = 1; // root motion moves the object
        for (int i = 0; i < ObjectCount; ++i)
            Animated(static_cast<float>(i) * 3.0f);
    }

    void Animated(float x) { Karnwick::Testing::AddAnimatedOwner(builder, x, BoneCount, set, slots); }
};

// The same scene as plain arrays: the root channel and one channel per bone, their keys shared by every
// object, a cursor per object and channel; the root places the object, each bone composes with it.
struct ReferenceScene {
    std::vector<Ref::Key> keys;
    std::vector<Ref::Channel> channels; // the root, then the bones
    std::vector<Ref::Cursor> cursors;   // per object, per channel
    std::vector<float> baseX;           // per object
    std::vector<Ref::Affine> objects;   // per object
    std::vector<Ref::Affine> bones;     // per object, per bone

    ReferenceScene() {
        Ref::Channel root{0, 2};
        for (int k = 0; k < 2; ++k) {
            Ref::Key key;
            key.seconds = RootFrames[k] / 60.0f;
            for (int i = 0; i < 3; ++i)
                key.position[i] = RootPoints[k][i];
            keys.push_back(key);
        }
        channels.push_back(root);
        for (int b = 0; b < BoneCount; ++b) {
            channels.push_back({static_cast<std::uint32_t>(keys.size()), 2});
            keys.push_back(BoneKey(b, 0));
            keys.push_back(BoneKey(b, 1));
        }
        cursors.resize(static_cast<std::size_t>(ObjectCount) * channels.size());
        objects.resize(ObjectCount);
        bones.resize(static_cast<std::size_t>(ObjectCount) * BoneCount);
        for (int i = 0; i < ObjectCount; ++i)
            baseX.push_back(static_cast<float>(i) * 3.0f);
    }

    void Step() {
        const std::size_t perObject = channels.size();
        for (std::size_t o = 0; o < static_cast<std::size_t>(ObjectCount); ++o) {
            Ref::Cursor* cursor = &cursors[o * perObject];
            Ref::Sample root = Ref::Advance(keys.data(), channels[0], cursor[0], StepSeconds);
            root.position[0] += baseX[o];
            const Ref::Affine world = Ref::ToAffine(root);
            objects[o] = world;
            Ref::Affine* out = &bones[o * BoneCount];
            for (std::size_t b = 0; b < static_cast<std::size_t>(BoneCount); ++b)
                out[b] = Ref::Compose(
                    Ref::ToAffine(Ref::Advance(keys.data(), channels[b + 1], cursor[b + 1], StepSeconds)),
                    world);
        }
    }
};

struct Figures {
    double allocationsPerStep = 0.0;
    std::size_t settled = 0;
} Measured;

void AnimatedObjectStep(benchmark::State& state) {
    Engine::Core::Clock::Data().thisStepSeconds = StepSeconds;
    Scene scene;
    ReferenceScene reference;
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
    for (int warm = 0; warm < 8; ++warm) {
        step();
        reference.Step();
    }
    // Counted around the steps alone: the benchmark loop's own bookkeeping allocates now and then.
    std::uint64_t allocations = 0;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            const std::uint64_t before = Karnwick::Bench::HeapAllocations();
            step();
            allocations += Karnwick::Bench::HeapAllocations() - before;
        },
        [&] { reference.Step(); });
    Measured.allocationsPerStep = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = Measured.allocationsPerStep;
    state.counters["settled"] = static_cast<double>(Measured.settled);
    for (const vur::ziz::ObjectEntry& entry : world.animatedList)
        if (entry.IsValid())
            Animation::ReleaseLayerTrackStates(entry.object->animation.playback.mainLayer.states, false);
}
BENCHMARK(AnimatedObjectStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double millis = reporter.Seconds("AnimatedObjectStep") * 1000.0;
    const double referenceMillis = reporter.Counter("AnimatedObjectStep", "reference_us") / 1000.0;
    const double bones = static_cast<double>(ObjectCount) * BoneCount;
    std::printf(
        "Animated objects (%d objects of %d bones, %zu settled): %.3f ms per step, %.2f %% of the %.2f ms "
        "step\n",
        ObjectCount, BoneCount, Measured.settled, millis, 100.0 * millis / StepMillis, StepMillis);
    std::printf(
        "Animated objects per bone: engine %.1f ns, reference %.1f ns, engine/reference %.2f (median of "
        "the repetitions' ratios)\n",
        millis * 1e6 / bones, referenceMillis * 1e6 / bones,
        reporter.Counter("AnimatedObjectStep", "engine_per_reference"));
    std::printf("Animated objects: %.3f heap allocations per step\n", Measured.allocationsPerStep);
    return 0;
}
