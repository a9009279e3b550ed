// The value channels of the per-world update: 256 objects, each stepping its animation values record of
// four looping channels (rotation and position keys on the object itself) by 1/60 s, as the animation
// values step runs them; time per object and heap allocations per step (none once warm).
#include "HeapCount.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/RotationPacking.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ValueChannels.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

// Turn k of eight about the vertical axis.
std::uint32_t PackRotationWord(int k) {
    // A quaternion holds the sine and cosine of half the angle, and 0.785398 is an eighth of a
    // turn in radians. For k = 2, a quarter turn, half is 0.785398 and both parts are about
    // 0.7071.
    const float half = 0.5f * static_cast<float>(k) * 0.785398f;
    return PackRotation(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Four channels of eight half-second keys: two turning, two moving.
std::vector<std::uint8_t> Channels() {
    ChannelSetWriter writer;
    for (int c = 0; c < 4; ++c) {
        auto& channel = writer.Channel(0x0001 | 0x0002);
        for (int k = 0; k < 8; ++k) {
            channel.Key(30, 0x0080);
            // Channels 0 and 2 get the rotations, 1 and 3 the positions, whose first component
            // runs from 0 to 7 with the key.
            if (c % 2 == 0)
                channel.Record(Rec().RotationPacked(PackRotationWord(k)));
            else
                channel.Record(Rec().Vectors({{static_cast<float>(k), 0, 1}}));
        }
    }
    return writer.Bytes();
}

void BM_ValueChannels256(benchmark::State& state) {
    constexpr std::size_t Objects = 256;
    Karnwick::Testing::WorldBuilder world(1);
    const std::vector<std::uint8_t> bytes = Channels();
    std::vector<vur::ziz::GameObject*> objects;
    for (std::size_t i = 0; i < Objects; ++i) {
        vur::ziz::GameObject& object = world.Object(vur::ziz::ObjectFlags::AnimationValues).Enter();
        // Decoded anew for each object, so the 256 records share no set.
        std::unique_ptr<ChannelSet> set = DecodeChannelSet(bytes, 0x1234, 1);
        set->referenceCount = 1;
        object.animationValues = CreateTrackState();
        object.animationValues->set = set.get();
        // The list takes ownership while the record keeps the raw pointer. Moving the unique_ptr
        // does not move the set, so that pointer stays valid.
        LoadedChannelSets().push_back(std::move(set));
        ResetValueChannels(object.animationValues);
        objects.push_back(&object);
    }
    // The context is pointed at a local step time below, so the saved copy must go back before
    // this function returns, or the pointer would dangle.
    const SteppingContext saved = Context();
    float step = 1.0f / 60.0f;
    Context().stepTime = &step;
    PassRegisters& registers = Registers();
    registers.running = true;
    // One step of the whole world: the registers are set to each object and its record before that
    // record's programs run.
    const auto run = [&] {
        for (vur::ziz::GameObject* object : objects) {
            registers.currentObject = object;
            registers.record = object->animationValues;
            RunValuePrograms(object->animationValues, nullptr);
        }
    };
    // An untimed step before the count is read, so allocations made only the first time are left
    // out.
    run();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state)
        run();
    const std::uint64_t allocations = Karnwick::Bench::HeapAllocations() - before;
    // The registers still point at the last object and its record, so they are cleared before the
    // records are released.
    registers = {};
    Context() = saved;
    for (vur::ziz::GameObject* object : objects)
        ReleaseObjectAnimationValues(object);
    // The two flags together give elapsed time / (256 * iterations): a step of 25.6 us reads as
    // 100 ns per object.
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(Objects),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["allocs_per_step"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ValueChannels256);

} // namespace

BENCHMARK_MAIN();
