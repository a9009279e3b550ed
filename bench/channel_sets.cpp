// Animation channel sets: decoding a 1 MiB channel-set resource (delta-coded rotations, compact positions
// and raw vectors) against a memcpy of the same bytes; stepping a track state of 64 channels (time per
// channel); destroying and creating a track state while 10,000 are registered.
//
// The heap keeps the memory it frees (mallopt below): otherwise every decoded set's key records come
// from pages the kernel hands out afresh, and the measurement is of page faults rather than decoding.
#include "TimeRatio.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

constexpr std::uint32_t TransformKind = 0x0080;

// Channels of `keys` keys each: even channels compact positions, odd channels delta-coded rotations,
// every eighth channel raw position curves.
std::vector<std::uint8_t> Resource(std::size_t channels, std::size_t keys) {
    ChannelSetWriter writer;
    std::uint32_t seed = 987654321;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::int16_t>(seed >> 16);
    };
    for (std::size_t c = 0; c < channels; ++c) {
        auto& channel = writer.Channel(0x0001 | 0x0002, 0xFFFF);
        for (std::size_t k = 0; k < keys; ++k) {
            channel.Key(4, TransformKind);
            if (c % 8 == 7)
                channel.Record(Rec().Vectors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
            else if (c % 2 == 0)
                channel.Record(Rec().Compact(0x1000, next(), next(), next()));
            else
                channel.Record(Rec().Delta(0x0100, static_cast<std::int16_t>(next() % 64),
                                           static_cast<std::int8_t>(next() % 16),
                                           static_cast<std::int8_t>(next() % 16)));
        }
    }
    return writer.Bytes();
}

const std::vector<std::uint8_t>& OneMebibyte() {
    static const std::vector<std::uint8_t> bytes = Resource(64, 963);
    return bytes;
}

void BM_DecodeChannelSet(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = OneMebibyte();
    for (auto _ : state) {
        std::unique_ptr<ChannelSet> set = DecodeChannelSet(bytes, 0x1234, 1);
        benchmark::DoNotOptimize(set.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeChannelSet);

void BM_MemcpyChannelSet(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = OneMebibyte();
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyChannelSet);

// A track state of 64 looping channels over their own target objects, stepped 1/60 s at a time.
void BM_StepTrackState64(benchmark::State& state) {
    constexpr std::size_t Channels = 64;
    std::unique_ptr<ChannelSet> set = DecodeChannelSet(Resource(Channels, 32), 0x1234, 1);
    std::vector<std::unique_ptr<vur::ziz::GameObject>> targets;
    for (Channel& channel : set->channels) {
        targets.push_back(std::make_unique<vur::ziz::GameObject>());
        channel.target = targets.back().get();
    }
    TrackState* track = CreateTrackStateForSet(set.get());
    SteppingContext saved = Context();
    float step = 1.0f / 60.0f;
    Context().stepTime = &step;
    for (auto _ : state) {
        step = 1.0f / 60.0f;
        benchmark::DoNotOptimize(StepTrackState(track, nullptr));
    }
    Context() = saved;
    DestroyTrackState(track);
    state.counters["per_channel"] =
        benchmark::Counter(static_cast<double>(Channels),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepTrackState64);

// One destroy and one create among 10,000 registered states, the destroyed one from anywhere in the
// registry.
void BM_DestroyAmong10000(benchmark::State& state) {
    constexpr std::size_t Count = 10000;
    std::vector<TrackState*> states;
    for (std::size_t i = 0; i < Count; ++i)
        states.push_back(CreateTrackState());
    std::uint32_t seed = 42;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        TrackState*& victim = states[(seed >> 8) % Count];
        DestroyTrackState(victim);
        victim = CreateTrackState();
    }
    for (TrackState*& s : states)
        DestroyTrackState(s);
}
BENCHMARK(BM_DestroyAmong10000);

} // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"channel set decoding (1 MiB) vs memcpy", "BM_DecodeChannelSet", "BM_MemcpyChannelSet"}});
}
