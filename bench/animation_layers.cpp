// One animation step of 500 objects whose main layer is a group of 8 track states over 64 bones: every
// state is sampled in the root and bone passes and the eight results are blended into one pose per
// object (PlayMainLayer). Prints the step's time as a share of the 16.67 ms fixed step and the heap
// allocations a warm step makes, which must stay 0: poses come from a pool that keeps its capacity and
// the blend slots live on the stack.
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "world/objects/GameObject.h"

#include "HeapCount.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

constexpr int Objects = 500;
constexpr int BonesPerObject = 64;
constexpr int States = 8;
constexpr double StepMilliseconds = 1000.0 / 60.0;

// Two root channels and one channel per bone, each of two keys moving between two points.
std::unique_ptr<ChannelSet> Channels(int variant) {
    ChannelSetWriter writer;
    const float v = static_cast<float>(variant);
    for (int c = 0; c < 2 + BonesPerObject; ++c) {
        const std::uint16_t bone = c < 2 ? 0xFFFF : static_cast<std::uint16_t>(c - 2);
        writer.Channel(0x0001, bone)
            .Key(static_cast<std::uint16_t>(20 + 5 * variant), 0x0080)
            .Record(Rec().Vectors({{v, 0, static_cast<float>(c)}}))
            .Key(30, 0x0080)
            .Record(Rec().Vectors({{0, v, 1}}));
    }
    return DecodeChannelSet(writer.Bytes(), 0x0B000001, 1);
}

struct Scene {
    std::vector<std::unique_ptr<ChannelSet>> channels;
    AnimationSet set;
    AnimationSlots slots;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<std::unique_ptr<GameObject>> bones;

    Scene() {
        AnimationSetEntry& entry = set.entries.emplace_back();
        for (int j = 0; j < States; ++j) {
            channels.push_back(Channels(j));
            entry.channelSets[static_cast<std::size_t>(j)] = channels.back().get();
        }
        entry.rate = 60.0f;
        set.loopTarget = 0;
        slots.sets.push_back(&set);
        for (int i = 0; i < Objects; ++i) {
            auto object = std::make_unique<GameObject>();
            object->flagWord = vur::ziz::ObjectFlags::Animated | vur::ziz::ObjectFlags::LayeredTracks;
            for (int b = 0; b < BonesPerObject; ++b) {
                bones.push_back(std::make_unique<GameObject>());
                object->animation.partList.parts.push_back(bones.back().get());
            }
            ObjectAnimationState& play = object->animation.playback;
            play.skeletonOwner = object.get();
            play.slots = &slots;
            play.currentSet = &set;
            play.currentAnimation = 0;
            play.repeatsLeft = 1;
            play.mainLayer.rate = 60.0f;
            BindMainLayerToEntry(*object, entry, false, false, false);
            for (int j = 1; j < States; ++j)
                play.mainLayer.states[static_cast<std::size_t>(j)]->weight = 1.0f / States;
            TrackGroup::NormalizeWeights(play.mainLayer);
            DistributeLayerRate(play.mainLayer.states, play.mainLayer.rate);
            objects.push_back(std::move(object));
        }
    }
    ~Scene() {
        for (auto& object : objects)
            for (TrackState*& state : object->animation.playback.mainLayer.states)
                DestroyTrackState(state);
    }
    void Step() {
        for (auto& object : objects)
            PlayMainLayer(*object);
    }
};

double AllocationsPerStep = -1.0;
double MillisecondsPerStep = 0.0;

void MainLayerStep(benchmark::State& state) {
    Scene scene;
    float step = 1.0f / 60.0f;
    Context().stepTime = &step;
    for (int i = 0; i < 3; ++i)
        scene.Step(); // warm: the pose pool and the channel states reach their sizes
    // Counted around the steps alone: the benchmark loop's own bookkeeping allocates now and then.
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        scene.Step();
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::ClobberMemory();
    }
    AllocationsPerStep = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = AllocationsPerStep;
    Context().stepTime = nullptr;
}
BENCHMARK(MainLayerStep)->Unit(benchmark::kMillisecond);

class StepReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                MillisecondsPerStep = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    StepReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("Main layer of %d states over %d bones for %d objects: %.3f ms per step, %.1f%% of the "
                "%.2f ms step, %.3f heap allocations per step\n",
                States, BonesPerObject, Objects, MillisecondsPerStep,
                100.0 * MillisecondsPerStep / StepMilliseconds, StepMilliseconds, AllocationsPerStep);
    return 0;
}
