// Object tokens: the registry's pointer-to-token and token-to-object lookups over 4000 objects against
// std::unordered_map, timed in turn; prints the time ratios at the end.
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace Objects = Engine::World::Objects;
using vur::ziz::GameObject;

constexpr int ObjectCount = 4000;

// One set of objects serves both benchmarks. The builder is declared first, so it exists before
// the constructor allocates objects and is destroyed after the lists and maps.
struct Registry {
    Karnwick::Testing::WorldBuilder builder;
    std::vector<GameObject*> objects;  // in a random order
    std::vector<std::uint32_t> tokens; // the same order
    std::unordered_map<const GameObject*, std::uint32_t> tokenOf;
    std::unordered_map<std::uint32_t, GameObject*> objectOf;

    Registry() {
        Objects::ReserveRegistry();
        for (int i = 0; i < ObjectCount; ++i)
            objects.push_back(Objects::Allocate());
        // Shuffling keeps the lookups from simply following allocation order, and the fixed seed
        // repeats the same shuffle from run to run.
        std::shuffle(objects.begin(), objects.end(), std::mt19937(3));
        for (GameObject* o : objects) {
            // objects[k] and tokens[k] describe the same object, and both maps are filled from
            // that pair, so the registry and the maps answer the same questions.
            tokens.push_back(Objects::TokenOf(o));
            tokenOf.emplace(o, tokens.back());
            objectOf.emplace(tokens.back(), o);
        }
    }
};

// Built on the first call and kept until exit. The benchmarks call it before timing starts, so
// construction is not measured.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Each benchmark times the registry's lookups of all objects and the map's in turn, within every
// iteration (AlternatingTimes.h); its time is the registry's.
void TokenOf(benchmark::State& state) {
    Registry& r = TheRegistry();
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            for (const GameObject* o : r.objects)
                benchmark::DoNotOptimize(Objects::TokenOf(o));
        },
        [&] {
            // The result of find is used without a check against end(), which holds because the
            // constructor entered every object in the map.
            for (const GameObject* o : r.objects)
                benchmark::DoNotOptimize(r.tokenOf.find(o)->second);
        });
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
// An iteration runs both lookups, so ordinary timing would cover the map as well; manual time lets
// the registry's share be reported alone.
BENCHMARK(TokenOf)->UseManualTime()->Repetitions(5);

void FromToken(benchmark::State& state) {
    Registry& r = TheRegistry();
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            for (std::uint32_t token : r.tokens)
                benchmark::DoNotOptimize(Objects::FromToken(token));
        },
        [&] {
            // The same rule as in TokenOf: each token listed here is a key of objectOf.
            for (std::uint32_t token : r.tokens)
                benchmark::DoNotOptimize(r.objectOf.find(token)->second);
        });
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(FromToken)->UseManualTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // These names must match the benchmark functions. Times are per pass over all objects, so 40
    // us becomes 10 ns per lookup; the reference arrives in microseconds, hence 1e3 instead of
    // 1e9.
    for (const char* name : {"TokenOf", "FromToken"})
        std::printf(
            "%s, %d objects: registry %.2f ns, std::unordered_map %.2f ns per lookup, registry/map %.2f "
            "(median of the repetitions' ratios)\n",
            std::string_view(name) == "TokenOf" ? "Pointer to token" : "Token to object", ObjectCount,
            reporter.Seconds(name) * 1e9 / ObjectCount,
            reporter.Counter(name, "reference_us") * 1e3 / ObjectCount,
            reporter.Counter(name, "engine_per_reference"));
    return 0;
}
