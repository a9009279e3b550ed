// The race wire codec and race state: DecodeFrame of a full marathon snapshot with both players (the
// largest frame a race sends, several times a second) against a byte-swapping copy of the same bytes,
// the least work that turns big-endian bytes into the machine's order; and RaceState::ApplyCommand of a
// Progress command, the command a racing player sends most. Engine and reference run in turn within each
// iteration (bench/AlternatingTimes.h); the program closes with the median engine/reference time ratio,
// the time per command and the heap allocations of each.
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "multiplayer/RaceState.h"
#include "multiplayer/net/FrameCodec.h"
#include "support/RaceFrameWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;

// Decodes per timed turn, so that a turn is long against the clock's reading.
constexpr int FramesPerTurn = 64;

const std::vector<std::uint8_t>& SnapshotFrame() {
    static const std::vector<std::uint8_t> frame =
        Karnwick::Testing::RaceFrameBytes(Karnwick::Testing::MarathonSnapshot());
    return frame;
}

// The frame's bytes copied with every 32-bit word's bytes reversed.
void SwapCopy(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    const std::size_t words = in.size() / 4;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint32_t word;
        std::memcpy(&word, in.data() + 4 * w, 4);
        word = __builtin_bswap32(word);
        std::memcpy(out.data() + 4 * w, &word, 4);
    }
    std::memcpy(out.data() + 4 * words, in.data() + 4 * words, in.size() - 4 * words);
}

void DecodeSnapshot(benchmark::State& state) {
    const std::vector<std::uint8_t>& frame = SnapshotFrame();
    std::vector<std::uint8_t> swapped(frame.size());
    mp::Message message;
    std::string error;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            for (int f = 0; f < FramesPerTurn; ++f) {
                benchmark::DoNotOptimize(mp::DecodeFrame(frame, message, error));
                benchmark::DoNotOptimize(&message);
            }
        },
        [&] {
            for (int f = 0; f < FramesPerTurn; ++f) {
                SwapCopy(frame, swapped);
                benchmark::DoNotOptimize(swapped.data());
                benchmark::ClobberMemory();
            }
        });
    if (!error.empty())
        state.SkipWithError(error.c_str());
}
BENCHMARK(DecodeSnapshot)->UseManualTime()->Repetitions(5);

// Both players racing on the first marathon, slot 0 in its first section.
mp::RaceState RacingState() {
    mp::RaceRules rules;
    rules.countdownMs = 0;
    mp::RaceState race(mp::RaceMode::Networked, rules, [] { return 7u; });
    race.AddPlayer("Ann");
    race.AddPlayer("Bob");
    std::string error;
    mp::ClientCommand command;
    command.raceId = race.Snapshot().raceId;
    command.courseId = "dv-marathon-1";
    race.ApplyCommand(0, command, 0, error);
    race.ApplyCommand(1, command, 0, error);
    command = {};
    command.kind = mp::CommandKind::Loaded;
    command.raceId = race.Snapshot().raceId;
    race.ApplyCommand(0, command, 0, error);
    race.ApplyCommand(1, command, 0, error);
    return race;
}

constexpr int CommandsPerTurn = 256;

// Progress within the first section, up and down: every command is applied.
void ApplyProgress(benchmark::State& state) {
    mp::RaceState race = RacingState();
    mp::ClientCommand command;
    command.kind = mp::CommandKind::Progress;
    command.raceId = race.Snapshot().raceId;
    std::string error;
    std::uint64_t applied = 0;
    for (auto _ : state) {
        for (int c = 0; c < CommandsPerTurn; ++c) {
            command.sectionProgress = static_cast<std::uint16_t>(c % 91);
            applied += race.ApplyCommand(0, command, 1000 + static_cast<std::uint64_t>(c), error);
        }
        benchmark::DoNotOptimize(applied);
    }
    if (applied != static_cast<std::uint64_t>(state.iterations()) * CommandsPerTurn)
        state.SkipWithError(("a Progress command was refused: " + error).c_str());
}
BENCHMARK(ApplyProgress)->Repetitions(5);

double AllocationsPerDecode() {
    mp::Message message;
    std::string error;
    mp::DecodeFrame(SnapshotFrame(), message, error);
    constexpr int Count = 100;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Count; ++n)
        mp::DecodeFrame(SnapshotFrame(), message, error);
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Count;
}

double AllocationsPerProgress() {
    mp::RaceState race = RacingState();
    mp::ClientCommand command;
    command.kind = mp::CommandKind::Progress;
    command.raceId = race.Snapshot().raceId;
    std::string error;
    constexpr int Count = 100;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Count; ++n) {
        command.sectionProgress = static_cast<std::uint16_t>(n % 91);
        race.ApplyCommand(0, command, 1000, error);
    }
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Count;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("DecodeSnapshot", "engine_per_reference");
    if (ratio > 0.0)
        std::printf(
            "DecodeFrame of a %zu-byte marathon snapshot: engine %.1f ns, byte-swapping copy %.1f ns, "
            "engine/reference time ratio %.2f (goal under 30; median of the repetitions' ratios)\n",
            SnapshotFrame().size(), reporter.Seconds("DecodeSnapshot") * 1e9 / FramesPerTurn,
            reporter.Counter("DecodeSnapshot", "reference_us") * 1e3 / FramesPerTurn, ratio);
    const double seconds = reporter.Seconds("ApplyProgress");
    if (seconds > 0.0)
        std::printf("RaceState::ApplyCommand of a Progress command: %.1f ns per call\n",
                    seconds * 1e9 / CommandsPerTurn);
    std::printf("heap allocations: %.2f per snapshot decode, %.2f per Progress command\n",
                AllocationsPerDecode(), AllocationsPerProgress());
    return 0;
}
