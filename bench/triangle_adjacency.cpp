// The edge neighbours of a triangle set of 1,000, 10,000 and 65,535 triangles (an undulating terrain
// mesh, triangles in row order) against the search of every triangle against the others; prints the time
// ratio per size at the end. Both fill the same neighbours (the tests compare them on every fixture).
#include "TimeRatio.h"
#include "support/CollisionBuilders.h"
#include "support/TriangleSetReference.h"
#include "world/spatial/TriangleSetGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

using Engine::Collision::CollisionPart;

// A terrain of at least count triangles, cut to exactly count.
const CollisionPart& Terrain(std::size_t count) {
    static std::map<std::size_t, CollisionPart> sets;
    auto it = sets.find(count);
    if (it != sets.end())
        return it->second;
    const int n = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count) / 2.0)));
    CollisionPart& built =
        Karnwick::Testing::MeshBuilder().Terrain({0, 0, 0}, {100, 100, 0}, n, 2.0f).Build();
    CollisionPart set = built;
    set.groups[0].triangles.resize(count);
    return sets.emplace(count, std::move(set)).first->second;
}

void EngineAdjacency(benchmark::State& state) {
    CollisionPart set = Terrain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Engine::World::BuildTriangleAdjacency(set);
        benchmark::DoNotOptimize(set.groups[0].triangles.data());
    }
}
BENCHMARK(EngineAdjacency)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

void SearchAdjacency(benchmark::State& state) {
    CollisionPart set = Terrain(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Karnwick::Testing::SearchTriangleAdjacency(set);
        benchmark::DoNotOptimize(set.groups[0].triangles.data());
    }
}
BENCHMARK(SearchAdjacency)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Triangle adjacency, 1,000 triangles", "EngineAdjacency/1000", "SearchAdjacency/1000"},
         {"Triangle adjacency, 10,000 triangles", "EngineAdjacency/10000", "SearchAdjacency/10000"},
         {"Triangle adjacency, 65,535 triangles", "EngineAdjacency/65535", "SearchAdjacency/65535"}});
}
