// Effect geometry per frame: the strands of a kind-23 controller (a 10 x 10 grid with caps: 100 strand
// and 100 cap quads) and the surface scatter of a kind-11 shape over a 1,000-triangle grid at levels 2
// and 3 and at maximum level 8 with an edge limit that settles every triangle at level 4 (level 8 itself
// would put 32 million billboards on such a mesh). Each is measured against AppendQuad alone writing the
// same quads (the ratio is the cost of placing them), with vertices per millisecond and the heap
// allocations per frame after the first (0 expected: the lists keep their capacity).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/EffectGeometry.h"
#include "fx/geometry/Scatter.h"
#include "fx/geometry/Strands.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace Geo = Engine::FX::EffectGeometry;
namespace Shape = Engine::FX::EffectShape;
using Engine::Math::Vec3;
using Karnwick::Testing::MeshKit;

// A right triangle at z = 0 with its first corner repeated as the fourth point, then the same
// three corners at z = 1: seven points in all. Both strand benchmarks build from it, so they place
// the same quads.
const std::vector<Vec3> Prism = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};

// The -1 stands for "not measured": the AppendQuad references fill in the vertices only.
struct Measured {
    double allocations = -1.0;
    double vertices = 0.0;
};
// Keyed by benchmark name. The library may call a benchmark function several times while it
// settles the iteration count, and each call overwrites its entry, so the last run counts.
std::map<std::string, Measured> Results;

Engine::World::Components::GeneratedSurfaceController StrandController() {
    Engine::World::Components::GeneratedSurfaceController p;
    p.parameters[1] = 10;
    p.parameters[2] = 10;
    p.optionFlags[Geo::Caps] = 1;
    p.optionFlags[Geo::ViewFade] = 1;
    p.noise[2] = 0.05f;
    p.noise[3] = 3.0f;
    p.shape[2] = 0.02f;
    p.widthNoiseFrequency = 2.0f;
    p.noise[6] = 0.2f;
    p.noise[7] = 1.5f;
    return p;
}

// SetTranslation reaches the matrix only, so the flag that says a translation is present has to be
// set by hand beside it.
Engine::World::TransformValue Camera() {
    Engine::World::TransformValue camera;
    camera.matrix.SetTranslation({3, -4, 2});
    camera.flags.hasTranslation = 1;
    return camera;
}

// The quads of a set of lists, for the reference to write again.
struct QuadCopy {
    // Four corners a quad, with one colour for each corner at the same index. Lists follow one
    // another without a gap, so only listEnds tells where one stops.
    std::vector<Vec3> corners;
    std::vector<std::uint32_t> colours;
    std::vector<std::size_t> listEnds; // quads per list, cumulative
};

// Positions are flat floats, three to a vertex, so vertex 2 starts at index 6. Texture coordinates
// and indices are not copied, because AppendQuad is given only corners and colours and writes the
// rest itself. The vertices must come in whole quads, or every later list would be cut in the
// wrong place.
void CopyQuads(QuadCopy& out, const Geo::QuadList& list) {
    for (std::size_t v = 0; v < list.VertexCount(); ++v) {
        out.corners.push_back({list.positions[3 * v], list.positions[3 * v + 1], list.positions[3 * v + 2]});
        out.colours.push_back(list.colours[v]);
    }
    out.listEnds.push_back(out.corners.size() / 4);
}

// AppendQuad alone: the same quads into as many reused lists.
void WriteQuads(benchmark::State& state, const QuadCopy& copy, const std::string& name) {
    // Kept outside the timed loop so that the lists hold their capacity from one iteration to the
    // next, as the measured code's lists do.
    std::vector<Geo::QuadList> lists(copy.listEnds.size());
    for (auto _ : state) {
        // Runs on across the lists and is not reset for each one: at the start of list l it equals
        // the end of list l - 1.
        std::size_t quad = 0;
        for (std::size_t l = 0; l < lists.size(); ++l) {
            Geo::QuadList& list = lists[l];
            vur::ziz::NodeGeometry::Clear(list);
            // With ends {100, 200} the second list gets n = 200 - 100 = 100 quads, hence room for
            // 400 vertices and 600 indices. An empty list repeats the previous end and gives n =
            // 0.
            const std::size_t n = copy.listEnds[l] - quad;
            list.Reserve(4 * n, 6 * n);
            for (; quad < copy.listEnds[l]; ++quad) {
                const Vec3 corners[4] = {copy.corners[4 * quad], copy.corners[4 * quad + 1],
                                         copy.corners[4 * quad + 2], copy.corners[4 * quad + 3]};
                const std::uint32_t colours[4] = {copy.colours[4 * quad], copy.colours[4 * quad + 1],
                                                  copy.colours[4 * quad + 2], copy.colours[4 * quad + 3]};
                Geo::AppendQuad(corners, colours, list.positions, list.uvs, list.indices,
                                list.colours);
            }
        }
        // Makes the compiler treat the written lists as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    Results[name].vertices = static_cast<double>(copy.corners.size());
}

void StrandBuild(benchmark::State& state) {
    vur::ziz::GameObject object;
    auto p = StrandController();
    const auto camera = Camera();
    // An untimed first build grows the lists, so the count below covers only the frames after it.
    Geo::Build(object, p, Prism, nullptr, camera, nullptr);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The counter is read right around the build, which keeps allocations made elsewhere in
        // the loop out of the sum.
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        // Raised before every call, so each iteration asks for a rebuild whatever state the last
        // one left the field in.
        p.strands.discRebuild = 1;
        benchmark::DoNotOptimize(Geo::Build(object, p, Prism, nullptr, camera, nullptr));
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::ClobberMemory();
    }
    Results["StrandBuild"] = {
        static_cast<double>(allocations) / static_cast<double>(state.iterations()),
        static_cast<double>(p.strands.strandQuads.VertexCount() + p.strands.capQuads.VertexCount())};
}

void StrandReference(benchmark::State& state) {
    vur::ziz::GameObject object;
    auto p = StrandController();
    // Relies on the first build of a new controller filling both lists, since discRebuild is not
    // raised here. Strands are copied before caps and stay two separate lists, so the reference
    // also writes two.
    Geo::Build(object, p, Prism, nullptr, Camera(), nullptr);
    QuadCopy copy;
    CopyQuads(copy, p.strands.strandQuads);
    CopyQuads(copy, p.strands.capQuads);
    WriteQuads(state, copy, "StrandReference");
}

// The scatter's object: a visual whose material tree is one material.
struct ScatterScene {
    // The object points at the visual and the visual at the material, all members of the same
    // scene, so a scene must not be copied or moved.
    Engine::Render::Material material;
    Engine::Render::ObjectVisual visual;
    vur::ziz::GameObject object;
    // 25 x 20 cells of two triangles each make the 1,000 triangles.
    MeshKit mesh = MeshKit::Grid(25, 20);
    Shape::Parameters shape;
    // Handed to every Generate call, so that buffers grown by one frame can serve the next.
    Geo::ScatterWork work;

    ScatterScene(std::int32_t level, float edge) {
        visual.materialTree = &material;
        object.visual = &visual;
        // The noise table is global, so this outlasts the scene until main puts the old one back.
        // As 37 is odd, any 256 entries in a row take each step from -0.5 to 255/256 - 0.5 once;
        // entry 1 is 37/256 - 0.5, about -0.355. Fixed values give the measured run and its
        // reference the same scatter.
        for (std::size_t i = 0; i < Shape::NoiseCount; ++i)
            Shape::NoiseTable[i] = static_cast<float>((i * 37) % 256) / 256.0f - 0.5f;
        shape.maxLevel = level;
        shape.maxEdgeLength = edge;
        shape.jitter = 0.5f;
        shape.billboardSize = 0.05f;
        shape.groups[2].shrink = 0.3f;
    }
    // The visual is a member and not a heap object, so the pointer is cleared before the object's
    // own destructor runs.
    ~ScatterScene() { object.visual = nullptr; }
    // The span owns nothing, so callers finish with the batches before they generate again.
    std::span<const Geo::Batch> Generate() {
        return Geo::GenerateEffectGeometry(object, shape, Geo::ScatterMesh::Of(mesh.Mesh()),
                                           Engine::Math::Transform::Value::Identity(), {}, Vec3{}, 64, work);
    }
};

void Scatter(benchmark::State& state, std::int32_t level, float edge, const std::string& name) {
    ScatterScene scene(level, edge);
    scene.Generate();
    std::uint64_t allocations = 0;
    double vertices = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        const auto batches = scene.Generate();
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::DoNotOptimize(batches.data());
        // Reset each time, so the result is one frame's count and not a sum over the iterations.
        vertices = 0.0;
        for (const Geo::Batch& b : batches)
            vertices += static_cast<double>(b.geometry.VertexCount());
        benchmark::ClobberMemory();
    }
    Results[name] = {static_cast<double>(allocations) / static_cast<double>(state.iterations()), vertices};
}

void ScatterReference(benchmark::State& state, std::int32_t level, float edge, const std::string& name) {
    ScatterScene scene(level, edge);
    QuadCopy copy;
    // Each batch becomes a list of its own, so the reference spreads its quads over as many lists
    // as the scatter did.
    for (const Geo::Batch& b : scene.Generate())
        CopyQuads(copy, b.geometry);
    WriteQuads(state, copy, name);
}

// The string must equal the registered function name, because main looks up both the time and the
// Results entry by it. An edge limit of 0 is used for levels 2 and 3; only level 8 passes a real
// one.
void ScatterLevel2(benchmark::State& s) {
    Scatter(s, 2, 0.0f, "ScatterLevel2");
}
void ScatterLevel2Reference(benchmark::State& s) {
    ScatterReference(s, 2, 0.0f, "ScatterLevel2Reference");
}
void ScatterLevel3(benchmark::State& s) {
    Scatter(s, 3, 0.0f, "ScatterLevel3");
}
void ScatterLevel3Reference(benchmark::State& s) {
    ScatterReference(s, 3, 0.0f, "ScatterLevel3Reference");
}
void ScatterLevel8(benchmark::State& s) {
    Scatter(s, 8, 0.1f, "ScatterLevel8");
}
void ScatterLevel8Reference(benchmark::State& s) {
    ScatterReference(s, 8, 0.1f, "ScatterLevel8Reference");
}

BENCHMARK(StrandBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(StrandReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScatterLevel2)->Unit(benchmark::kMillisecond);
BENCHMARK(ScatterLevel2Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(ScatterLevel3)->Unit(benchmark::kMillisecond);
BENCHMARK(ScatterLevel3Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(ScatterLevel8)->Unit(benchmark::kMillisecond);
BENCHMARK(ScatterLevel8Reference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A copy by value, taken before any scatter scene overwrites the table and put back even when
    // the run fails.
    const auto noise = Shape::NoiseTable;
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Build, 100 strands with caps, against AppendQuad alone", "StrandBuild", "StrandReference"},
         {"GenerateEffectGeometry level 2, against AppendQuad alone", "ScatterLevel2",
          "ScatterLevel2Reference"},
         {"GenerateEffectGeometry level 3, against AppendQuad alone", "ScatterLevel3",
          "ScatterLevel3Reference"},
         {"GenerateEffectGeometry level 8 (edge limit), against AppendQuad alone", "ScatterLevel8",
          "ScatterLevel8Reference"}});
    const bool ran = Karnwick::Bench::RunBenchmarks(argc, argv, reporter);
    Shape::NoiseTable = noise;
    if (!ran)
        return 1;
    for (const char* name : {"StrandBuild", "ScatterLevel2", "ScatterLevel3", "ScatterLevel8"}) {
        // A benchmark left out by a filter has no entry, and the lookup then creates one that
        // prints 0 vertices and -1.0 allocations.
        const Measured& m = Results[name];
        std::printf(
            "%s: %.0f vertices per frame, %.0f vertices per millisecond, %.1f heap allocations per frame "
            "after the first\n",
            name, m.vertices, reporter.PerMillisecond(name, m.vertices), m.allocations);
    }
    return 0;
}
