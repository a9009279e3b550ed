// Object tokens: the registry's pointer-to-token and token-to-object lookups over 4000 objects against
// std::unordered_map; prints the time ratios at the end.
#include "TimeRatio.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

namespace Objects = Engine::World::Objects;
using vur::ziz::GameObject;

constexpr int ObjectCount = 4000;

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
        std::shuffle(objects.begin(), objects.end(), std::mt19937(3));
        for (GameObject* o : objects) {
            tokens.push_back(Objects::TokenOf(o));
            tokenOf.emplace(o, tokens.back());
            objectOf.emplace(tokens.back(), o);
        }
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void RegistryTokenOf(benchmark::State& state) {
    Registry& r = TheRegistry();
    for (auto _ : state)
        for (const GameObject* o : r.objects)
            benchmark::DoNotOptimize(Objects::TokenOf(o));
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(RegistryTokenOf);

void MapTokenOf(benchmark::State& state) {
    Registry& r = TheRegistry();
    for (auto _ : state)
        for (const GameObject* o : r.objects)
            benchmark::DoNotOptimize(r.tokenOf.find(o)->second);
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(MapTokenOf);

void RegistryFromToken(benchmark::State& state) {
    Registry& r = TheRegistry();
    for (auto _ : state)
        for (std::uint32_t token : r.tokens)
            benchmark::DoNotOptimize(Objects::FromToken(token));
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(RegistryFromToken);

void MapFromToken(benchmark::State& state) {
    Registry& r = TheRegistry();
    for (auto _ : state)
        for (std::uint32_t token : r.tokens)
            benchmark::DoNotOptimize(r.objectOf.find(token)->second);
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(MapFromToken);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Pointer to token, 4000 objects", "RegistryTokenOf", "MapTokenOf"},
         {"Token to object, 4000 objects", "RegistryFromToken", "MapFromToken"}});
}
