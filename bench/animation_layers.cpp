// One animation step of 500 objects whose main layer is a group of 8 track states over 64 bones: every
// state is sampled in the root and bone passes and the eight results are blended into one pose per
// object (PlayMainLayer), and in turn with it a plain reference of the same scene that does the same
// eight-way blend (AnimationReference.h). Objects and bones come from the object registry, as the game's
// do (each in a block of its own that starts on a cache line). Prints the step's time as a share of the 16.67
// ms fixed step, the time per bone of both and their ratio, and the heap allocations a warm step makes, which
// must stay 0: poses come from a pool that keeps its capacity and the blend slots live on the stack.
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include "AlternatingTimes.h"
#include "AnimationReference.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Animation;
namespace Ref = Karnwick::Bench::Reference;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

constexpr int Objects = 500;
constexpr int BonesPerObject = 64;
constexpr int RootChannels = 2;
constexpr int States = 8;
constexpr double StepMilliseconds = 1000.0 / 60.0;
constexpr float StepSeconds = 1.0f / 60.0f;

// Key k of channel c of variant v: two keys moving between two points.
Ref::Key VariantKey(int variant, int c, int k) {
    const float v = static_cast<float>(variant);
    Ref::Key key;
    key.seconds = (k == 0 ? 20 + 5 * variant : 30) / 60.0f;
    key.position[0] = k == 0 ? v : 0.0f;
    key.position[1] = k == 0 ? 0.0f : v;
    key.position[2] = k == 0 ? static_cast<float>(c) : 1.0f;
    return key;
}

// Two root channels and one channel per bone.
std::unique_ptr<ChannelSet> Channels(int variant) {
    ChannelSetWriter writer;
    for (int c = 0; c < RootChannels + BonesPerObject; ++c) {
        const std::uint16_t bone = c < RootChannels ? 0xFFFF : static_cast<std::uint16_t>(c - RootChannels);
        Karnwick::Testing::ChannelWriter& channel = writer.Channel(0x0001, bone);
        for (int k = 0; k < 2; ++k) {
            const Ref::Key key = VariantKey(variant, c, k);
            channel.Key(static_cast<std::uint16_t>(key.seconds * 60.0f + 0.5f), 0x0080)
                .Record(Rec().Vectors({{key.position[0], key.position[1], key.position[2]}}));
        }
    }
    return DecodeChannelSet(writer.Bytes(), 0x0B000001, 1);
}

struct Scene {
    std::vector<std::unique_ptr<ChannelSet>> channels;
    AnimationSet set;
    AnimationSlots slots;
    std::vector<GameObject*> objects;
    // Owns the registry's objects while the scene lives (game 0, as the program starts); last, so that
    // the objects go before the sets they play.
    Karnwick::Testing::WorldBuilder builder{0};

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
            GameObject* object =
                &builder.Object(vur::ziz::ObjectFlags::Animated | vur::ziz::ObjectFlags::LayeredTracks).Get();
            for (int b = 0; b < BonesPerObject; ++b)
                object->animation.partList.parts.push_back(&builder.Object().Get());
            // Every bone is in use, so that the eight states' bone results are blended.
            object->childTransformCount = BonesPerObject;
            object->childTransforms.resize(BonesPerObject);
            ObjectAnimationState& play = object->animation.playback;
            play.skeletonOwner = object;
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
            objects.push_back(object);
        }
    }
    ~Scene() {
        for (GameObject* object : objects)
            for (TrackState*& state : object->animation.playback.mainLayer.states)
                DestroyTrackState(state);
    }
    void Step() {
        for (GameObject* object : objects)
            PlayMainLayer(*object);
    }
};

// The same scene as plain arrays: per state its channels' keys, shared by every object, its weight and
// its step; a cursor per object, state and channel. Each channel's eight samples are blended by weight;
// the root channels place the object and each bone composes with it.
struct ReferenceScene {
    static constexpr int Channels = RootChannels + BonesPerObject;
    std::vector<Ref::Key> keys;
    std::vector<Ref::Channel> channels; // per state, per channel
    float weights[States] = {};
    float steps[States] = {};
    std::vector<Ref::Cursor> cursors; // per object, state, channel
    std::vector<Ref::Affine> objects; // per object
    std::vector<Ref::Affine> bones;   // per object, per bone

    explicit ReferenceScene(const GameObject& model) {
        for (int j = 0; j < States; ++j) {
            const TrackState* state = model.animation.playback.mainLayer.states[static_cast<std::size_t>(j)];
            weights[j] = state->weight;
            steps[j] = StepSeconds * state->rate / 60.0f;
            for (int c = 0; c < Channels; ++c) {
                channels.push_back({static_cast<std::uint32_t>(keys.size()), 2});
                keys.push_back(VariantKey(j, c, 0));
                keys.push_back(VariantKey(j, c, 1));
            }
        }
        cursors.resize(static_cast<std::size_t>(Objects) * States * Channels);
        objects.resize(Objects);
        bones.resize(static_cast<std::size_t>(Objects) * BonesPerObject);
    }

    // The blend of channel c's eight samples.
    Ref::Sample Blended(Ref::Cursor* cursor, int c) {
        Ref::Sample blend{};
        float total = 0.0f;
        for (int j = 0; j < States; ++j)
            Ref::Blend(blend, total,
                       Ref::Advance(keys.data(), channels[static_cast<std::size_t>(j * Channels + c)],
                                    cursor[j * Channels + c], steps[j]),
                       weights[j]);
        return blend;
    }

    void Step() {
        for (std::size_t o = 0; o < static_cast<std::size_t>(Objects); ++o) {
            Ref::Cursor* cursor = &cursors[o * States * Channels];
            Ref::Sample root = Blended(cursor, 0);
            for (int c = 1; c < RootChannels; ++c)
                root = Blended(cursor, c);
            const Ref::Affine world = Ref::ToAffine(root);
            objects[o] = world;
            Ref::Affine* out = &bones[o * BonesPerObject];
            for (int b = 0; b < BonesPerObject; ++b)
                out[b] = Ref::Compose(Ref::ToAffine(Blended(cursor, RootChannels + b)), world);
        }
    }
};

double AllocationsPerStep = -1.0;

void MainLayerStep(benchmark::State& state) {
    Scene scene;
    ReferenceScene reference(*scene.objects.front());
    float step = StepSeconds;
    Context().stepTime = &step;
    for (int i = 0; i < 3; ++i) {
        scene.Step(); // warm: the pose pool and the channel states reach their sizes
        reference.Step();
    }
    // Counted around the steps alone: the benchmark loop's own bookkeeping allocates now and then.
    std::uint64_t allocations = 0;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            const std::uint64_t before = Karnwick::Bench::HeapAllocations();
            scene.Step();
            allocations += Karnwick::Bench::HeapAllocations() - before;
        },
        [&] { reference.Step(); });
    AllocationsPerStep = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = AllocationsPerStep;
    Context().stepTime = nullptr;
}
BENCHMARK(MainLayerStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double millis = reporter.Seconds("MainLayerStep") * 1000.0;
    const double referenceMillis = reporter.Counter("MainLayerStep", "reference_us") / 1000.0;
    const double bones = static_cast<double>(Objects) * BonesPerObject;
    std::printf("Main layer of %d states over %d bones for %d objects: %.3f ms per step, %.1f%% of the "
                "%.2f ms step, %.3f heap allocations per step\n",
                States, BonesPerObject, Objects, millis, 100.0 * millis / StepMilliseconds, StepMilliseconds,
                AllocationsPerStep);
    std::printf(
        "Main layer per bone (%d states blended): engine %.1f ns, reference %.1f ns, engine/reference "
        "%.2f (median of the repetitions' ratios)\n",
        States, millis * 1e6 / bones, referenceMillis * 1e6 / bones,
        reporter.Counter("MainLayerStep", "engine_per_reference"));
    return 0;
}
