// Scene geometry: converting a 65,535-vertex stored stream of the richest format (skin and tangents)
// against a memcpy of the same bytes, and cache hits (Acquire of keys already converted) against
// std::unordered_map lookups of the same meshes; closes with the two time ratios.
#include "TimeRatio.h"
#include "render/SceneGeometryCache.h"
#include "resources/VertexStreams.h"
#include "support/GraphicObjectWriters.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

namespace R = Engine::Render;
using MeshPtr = std::shared_ptr<const vur::ziz::GaoMesh::OptimizedGeometry>;

// With the 64-byte stride below, the stream is 65,535 * 64 = 4,194,240 bytes.
constexpr std::uint32_t StreamVertices = 65535;
constexpr std::uint32_t StreamFormat = 7;
constexpr std::uint32_t StreamStride = 64;
constexpr std::size_t CachedMeshes = 512;

// Built on first use and shared by both stream benchmarks, which fetch it before their loops, so
// they work on the same bytes and the building is not timed.
const std::vector<std::uint8_t>& StreamBytes() {
    static const std::vector<std::uint8_t> bytes = Karnwick::Testing::VertexStreamBytes(
        StreamFormat, Karnwick::Testing::SampleStreamVertices(StreamVertices), StreamStride);
    return bytes;
}

void ConvertStream(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = StreamBytes();
    for (auto _ : state) {
        // The result is created and destroyed in each iteration, so allocating and freeing its
        // arrays is part of the measured time.
        R::VertexStreams streams = R::ConvertVertexStream(StreamFormat, StreamVertices, StreamStride, bytes);
        benchmark::DoNotOptimize(streams.positions.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ConvertStream);

void CopyStreamBytes(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = StreamBytes();
    for (auto _ : state) {
        // A fresh array each time, as the conversion allocates its arrays.
        std::vector<std::uint8_t> copy(bytes.size());
        // The sized constructor has already zeroed the array, so the reference pays for an
        // allocation, a fill and a copy.
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(CopyStreamBytes);

// meshes and keys run in parallel: entry i of one belongs to entry i of the other. The keys and
// the reference map hold raw mesh addresses, which stay valid because meshes keeps the shared
// pointers alive.
struct CacheData {
    std::vector<MeshPtr> meshes;
    std::vector<R::SceneGeometryKey> keys;
    R::SceneGeometryCache cache;
    std::unordered_map<const void*, std::shared_ptr<const R::SceneGeometry>> reference;
};

CacheData& Cached() {
    static CacheData data = [] {
        CacheData d;
        for (std::size_t i = 0; i < CachedMeshes; ++i) {
            MeshPtr mesh = Karnwick::Testing::BuildOptimizedGeometry({7, 3, {0, 1, 2}, {}});
            R::SceneGeometryKey key;
            key.mesh = mesh.get();
            key.constantColour = 0xFF808080u;
            // Cycles through 0, 1 and 2, so mesh 5 gets 2. The finished key is stored and passed
            // again unchanged in AcquireHits, since a differing key could miss.
            key.boneCount = i % 3;
            key.tangents = 1;
            // This first Acquire does the conversion, leaving the timed calls to hit. It must stay
            // above the push_back below, which moves mesh away and leaves it null.
            d.reference[mesh.get()] = d.cache.Acquire(mesh, key);
            d.meshes.push_back(std::move(mesh));
            d.keys.push_back(key);
        }
        return d;
    }();
    return data;
}

// Both lookup loops copy a shared pointer per iteration, so reference counting weighs on each side
// alike.
void AcquireHits(benchmark::State& state) {
    CacheData& d = Cached();
    std::size_t i = 0;
    for (auto _ : state) {
        std::shared_ptr<const R::SceneGeometry> g = d.cache.Acquire(d.meshes[i], d.keys[i]);
        benchmark::DoNotOptimize(g.get());
        // Wraps from 511 to 0, so successive lookups walk through the whole set instead of
        // repeating one entry.
        i = (i + 1) % CachedMeshes;
    }
}
BENCHMARK(AcquireHits);

void UnorderedMapLookups(benchmark::State& state) {
    CacheData& d = Cached();
    std::size_t i = 0;
    for (auto _ : state) {
        // The result of find is used without a check because Cached entered each of these meshes
        // in the map. The map is keyed by the mesh address alone, while the cache is given the
        // full key.
        std::shared_ptr<const R::SceneGeometry> g = d.reference.find(d.keys[i].mesh)->second;
        benchmark::DoNotOptimize(g.get());
        i = (i + 1) % CachedMeshes;
    }
}
BENCHMARK(UnorderedMapLookups);

} // namespace

int main(int argc, char** argv) {
    // Each entry is a caption, the measured benchmark and its reference; the last two must match
    // the registered function names.
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Converting a 65535-vertex stream (format 7) against memcpy of its bytes", "ConvertStream",
          "CopyStreamBytes"},
         {"Cache hits against std::unordered_map lookups (goal 2.0 or less)", "AcquireHits",
          "UnorderedMapLookups"}});
}
