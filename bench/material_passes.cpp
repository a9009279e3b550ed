// Material passes and frame geometry: ExpandMaterialPasses of 2,000 three-layer materials (as a share of
// a 16.67 ms frame, and against copying the same number of records), AppendMesh of a 10,000-triangle
// mesh with UV indices against memcpy of the vertex bytes it writes (goal: at most 3 times), and warm-up
// objects per millisecond. Heap allocations per step are counted once the lists are warm.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/WarmUpQueue.h"
#include "render/scene/FrameGeometry.h"
#include "render/scene/MaterialPasses.h"
#include "resources/textures/TextureStore.h"
#include "support/ParsedMaterial.h"
#include "support/WarmUpKit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace R = Engine::Render;
namespace tx = Engine::Resource::Textures;

// Measures three stages of preparing geometry for drawing: expanding materials into pass records,
// appending a mesh to a frame, and draining the warm-up queue. The first two have a plain copy as
// reference, and main prints those ratios along with the share of a frame and the warm-up rate.
// Shared inputs are built once on first use. The engine benchmarks run one untimed pass before
// their loop, so growth of the lists stays out of the results.
constexpr std::size_t MaterialCount = 2000;
constexpr std::uint32_t BenchTexture = 0x7B000001;
constexpr int GridColumns = 101; // 100 x 50 cells, two triangles each: 10,000 triangles
constexpr int GridRows = 51;
constexpr std::size_t WarmUpObjects = 256;

// The static's initialiser runs once, so repeated calls neither replace the store nor insert the
// texture twice.
void InstallBenchTexture() {
    static const bool installed = [] {
        tx::InstallStore(std::make_unique<tx::Store>());
        auto record = tx::NewTexture();
        record->key = BenchTexture;
        record->width = record->height = 64;
        // Four bytes per pixel: 64 * 64 * 4 = 16384.
        record->pixels.assign(64 * 64 * 4, 0x40);
        tx::InsertTexture(std::move(record));
        return true;
    }();
    (void)installed;
}

std::vector<R::Material>& Materials() {
    // The texture goes in before the materials that refer to it by key are parsed.
    static std::vector<R::Material> materials = [] {
        InstallBenchTexture();
        Karnwick::Testing::MaterialFields fields;
        Karnwick::Testing::MaterialLayerFields base;
        base.textureKey = BenchTexture;
        base.wordE = Karnwick::Testing::LayerAlphaWord(255);
        Karnwick::Testing::MaterialLayerFields blended = base;
        // Adds up to 0x24014, with the 2 shifted to 0x4000. The other fields stay as in the base
        // layer.
        blended.layerFlags = 0x4 | 0x10 | 0x20000 | (2u << 13); // filtered, alpha test, kind 2, source 2
        Karnwick::Testing::MaterialLayerFields combined = base;
        combined.layerFlags = 0x1000 | 0x100;
        fields.layers = {base, blended, combined};
        std::vector<R::Material> list;
        for (std::size_t i = 0; i < MaterialCount; ++i)
            list.push_back(Karnwick::Testing::ParsedMaterial(fields));
        return list;
    }();
    return materials;
}

void ExpandMaterials(benchmark::State& state) {
    std::vector<R::Material>& materials = Materials();
    std::vector<R::MaterialRecord> records;
    const R::MaterialPassSettings settings{1, 2};
    // Clearing keeps the vector's capacity, so later passes append into storage the first one
    // allocated.
    const auto frame = [&] {
        records.clear();
        for (R::Material& material : materials)
            R::ExpandMaterialPasses(&material, true, records, nullptr, false, {}, settings);
    };
    // This pass grows the list before the allocation counter is read. Without it, that growth
    // would be spread over the reported steps.
    frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(ExpandMaterials)->Unit(benchmark::kMicrosecond);

void CopyRecords(benchmark::State& state) {
    std::vector<R::MaterialRecord> records;
    // Uses the same materials and arguments as ExpandMaterials, so the reference copies the
    // records that benchmark produces. A change to one call belongs in the other.
    for (R::Material& material : Materials())
        R::ExpandMaterialPasses(&material, true, records, nullptr, false, {}, R::MaterialPassSettings{1, 2});
    // A separate copy is needed because records is cleared and refilled in each pass.
    const std::vector<R::MaterialRecord> source = records;
    for (auto _ : state) {
        records.clear();
        // Appends record by record, so the reference pays for one push_back per record and not for
        // a single bulk copy.
        for (const R::MaterialRecord& r : source)
            records.push_back(r);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(CopyRecords)->Unit(benchmark::kMicrosecond);

// The grid has 101 * 51 = 5151 vertices and 30000 triangle corners, and all indices fit in 16
// bits.
const R::NodeGeometry& Grid() {
    static const R::NodeGeometry grid = [] {
        R::NodeGeometry g;
        for (int y = 0; y < GridRows; ++y)
            for (int x = 0; x < GridColumns; ++x) {
                g.positions.insert(g.positions.end(), {float(x), float(y), 0.0f});
                g.normals.insert(g.normals.end(), {0.0f, 0.0f, 1.0f});
                g.colours.push_back(0xFF204060u);
            }
        // One UV table entry per vertex plus a second set for the seam column.
        const std::size_t vertices = g.colours.size();
        // Makes 10302 entries: vertex v uses entry v in the first set and 5151 + v in the second.
        // The two differ, since 5151 % 97 is 10 and shifts the first coordinate.
        for (std::size_t i = 0; i < 2 * vertices; ++i)
            g.uvs.insert(g.uvs.end(), {float(i % 97) / 97.0f, float(i % 89) / 89.0f});
        for (int y = 0; y + 1 < GridRows; ++y)
            for (int x = 0; x + 1 < GridColumns; ++x) {
                const auto at = [](int cx, int cy) { return static_cast<std::uint16_t>(cy * GridColumns + cx); };
                // Two triangles that share the diagonal from (x + 1, y) to (x, y + 1).
                const std::uint16_t quad[6] = {at(x, y), at(x + 1, y), at(x, y + 1),
                                               at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
                for (const std::uint16_t v : quad) {
                    g.indices.push_back(v);
                    // The middle column is a seam: cells right of it use the second UV set.
                    const bool seam = (v % GridColumns) == GridColumns / 2 && x >= GridColumns / 2;
                    // Keeps uvIndices parallel to indices, one entry per corner. Vertex 50 in the
                    // middle column takes UV 50 in cell 49 and UV 5201 in cell 50, so one position
                    // is used with two different UVs.
                    g.uvIndices.push_back(static_cast<std::uint16_t>(seam ? vertices + v : v));
                }
            }
        return g;
    }();
    return grid;
}

void AppendGridMesh(benchmark::State& state) {
    const R::NodeGeometry& grid = Grid();
    R::SceneFrame frame;
    // Provides the one material that the item's materialCount of 1 stands for. The append step
    // leaves this list alone.
    frame.materials.resize(1);
    R::DrawPlacement placement;
    const auto append = [&] {
        // Empties the lists but keeps their capacity, so the mesh is written from the start each
        // time and the frame does not grow with the iterations.
        frame.vertices.clear();
        frame.indices.clear();
        frame.items.clear();
        R::DrawItem item;
        item.materialCount = 1;
        R::AppendMesh(grid, placement, frame, item);
    };
    // Sizes the frame's lists before allocations are counted.
    append();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        append();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(AppendGridMesh)->Unit(benchmark::kMicrosecond);

void CopyGridVertexBytes(benchmark::State& state) {
    // The size of 5151 scene vertices, one per grid position.
    const std::size_t bytes = Grid().colours.size() * sizeof(R::SceneVertex);
    std::vector<std::uint8_t> source(bytes, 0x5A), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyGridVertexBytes)->Unit(benchmark::kMicrosecond);

void WarmUpObjectsStep(benchmark::State& state) {
    Karnwick::Testing::WarmUpKit kit(WarmUpObjects);
    kit.Queue();
    // Calls until the function returns false, which drains the queue once before timing.
    while (R::WarmUpSceneGeometry()) {
    }
    for (auto _ : state) {
        // Queueing is inside the timed loop, so the reported rate covers filling the queue as well
        // as draining it.
        kit.Queue();
        while (R::WarmUpSceneGeometry()) {
        }
    }
}
BENCHMARK(WarmUpObjectsStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Each entry holds a label, the measured benchmark and its reference. The names must match the
    // registered functions.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"ExpandMaterialPasses of 2000 three-layer materials against copying their records", "ExpandMaterials",
          "CopyRecords"},
         {"AppendMesh of a 10000-triangle mesh with UV indices against memcpy of its vertex bytes (goal 3.0 or "
          "less)",
          "AppendGridMesh", "CopyGridVertexBytes"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double expand = reporter.Seconds("ExpandMaterials");
    // The share divides by a sixtieth of a second: 0.5 ms would print as 3.0%.
    if (expand > 0)
        std::printf("ExpandMaterialPasses of 2000 three-layer materials: %.3f ms, %.1f%% of a 16.67 ms frame\n",
                    expand * 1e3, expand / (1.0 / 60.0) * 100.0);
    // One iteration handles 256 objects, and this count turns its time into a rate.
    const double perMs = reporter.PerMillisecond("WarmUpObjectsStep", static_cast<double>(WarmUpObjects));
    if (perMs > 0)
        std::printf("Warm-up collection: %.1f objects per millisecond\n", perMs);
    return 0;
}
