// The time-rewind recorder's logic step with 500 registered objects recording every track their rewind
// settings can give (second game): prints the time of one tick as a fraction of the 16.67 ms fixed step,
// and the heap allocations a tick made after registration, which must stay 0: every key is a ring slot
// prepared when the object registered.
#include "support/RewindFixtures.h"
#include "support/WorldBuilder.h"
#include "world/rewind/Rewind.h"

#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

namespace Rewind = Engine::World::Rewind;
using vur::ziz::GameObject;

constexpr int ObjectCount = 500;
constexpr double StepMicros = 1'000'000.0 / 60.0;

struct Results {
    double allocationsPerTick = 0.0;
    std::size_t tracks = 0;
};

Results& Measured() {
    static Results results;
    return results;
}

void LogicStep500(benchmark::State& state) {
    Karnwick::Testing::WorldBuilder world(1);
    Karnwick::Testing::RecorderScope recorder;
    Rewind::Hooks().scaleByteNegative = [](const GameObject&) { return true; };
    std::vector<GameObject*> objects;
    for (int i = 0; i < ObjectCount; ++i) {
        GameObject& object =
            Karnwick::Testing::Recordable(world.Object(0x4 | 0x1000).At(static_cast<float>(i), 0, 0),
                                          {3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15});
        Rewind::RegisterObject(&object);
        objects.push_back(&object);
    }
    recorder.Clock().state = 1;
    recorder.Record(1);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        for (GameObject* object : objects)
            object->worldTransform.matrix.m[3][1] += 0.01f;
        recorder.Record(1);
        benchmark::ClobberMemory();
        ++ticks;
    }
    Results& results = Measured();
    results.allocationsPerTick = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                 static_cast<double>(std::max<std::int64_t>(ticks, 1));
    results.tracks = recorder.Clock().entries.empty() ? 0 : recorder.Clock().entries[0].rings.size();
    state.counters["heap_allocations_per_tick"] = results.allocationsPerTick;
    state.counters["tracks_per_object"] = static_cast<double>(results.tracks);
    Rewind::Hooks().scaleByteNegative = nullptr;
}
BENCHMARK(LogicStep500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const Results& results = Measured();
    std::printf("Rewind LogicStep, %d objects with %zu tracks each: %.4f of the 16.67 ms step per tick\n",
                ObjectCount, results.tracks, reporter.Seconds("LogicStep500") * 1e6 / StepMicros);
    std::printf("Rewind LogicStep: %.3f heap allocations per tick after registration\n",
                results.allocationsPerTick);
    return 0;
}
