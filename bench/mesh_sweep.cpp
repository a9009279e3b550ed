// 1,000 sphere sweeps through the meshes a script gathered around an object: forty terrain objects of
// 968 triangles on an 8 x 8 cell grid, sweeps from above the field at a slant through it. The reference
// sweeps the same steps against every triangle of every mesh with the plain sphere-triangle test (no
// volume test, no cells, no plane test); prints the time ratio at the end.
#include "TimeRatio.h"
#include "collision/primitives/Primitives.h"
#include "collision/queries/MeshSweepCache.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ObjectVolume.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Engine::Collision::CollisionPart;
using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

// Compares sweeping a sphere through the shared mesh cache with testing it step by step against
// every triangle. A single Scene lays out the terrain, draws the random sweeps and fills the
// cache, so TheScene has to be called before the cache is used. Both benchmarks then walk the same
// list of sweeps and count the blocked ones in a counter. The brute-force side reads the meshes
// directly from the objects and never touches the cache.
constexpr int ObjectCount = 40;
constexpr int Columns = 8;
constexpr float Spacing = 10.0f;
constexpr int SweepCount = 1000;
constexpr float Radius = 0.4f;

// The path is the whole displacement and not a unit direction: the sweep ends at start + path.
struct Sweep {
    Vec3 start;
    Vec3 path;
};

struct Scene {
    WorldBuilder builder;
    GameObject* owner = nullptr;
    std::vector<GameObject*> meshes;
    std::vector<Sweep> sweeps;

    Scene() {
        // A fixed seed gives the same sweeps on every run, so timings can be compared between
        // runs.
        std::mt19937 random(71);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        owner = &builder.Object().Get();
        for (int i = 0; i < ObjectCount; ++i) {
            // Object 13 lands in column 5, row 1, at (50, 10). Each terrain reaches 5 to either
            // side of its centre, so with a spacing of 10 the neighbours meet without gaps. Its 22
            // x 22 squares of two triangles make the 968.
            const float x = static_cast<float>(i % Columns) * Spacing;
            const float y = static_cast<float>(i / Columns) * Spacing;
            CollisionPart& terrain = MeshBuilder().Terrain({-5, -5, 0}, {5, 5, 0}, 22, 0.6f).Grid(8, 8).Build();
            GameObject& o = builder.Object(ShownObject).At(x, y, 0).State(0x2 | 0x40000);
            GiveParts(o, {&terrain});
            // Comes after the position and the parts are set and before the cache is filled.
            C::UpdateObjectVolume(&o, 0);
            builder.World().AddObject(&o, true);
            owner->contacts.push_back(&o);
            meshes.push_back(&o);
        }
        // The field is 80 by 50 and begins at -5, so the starts lie above it. They are 3 to 5 high
        // and every path drops by 6, which puts each end between -3 and -1.
        const float width = Columns * Spacing;
        const float depth = static_cast<float>(ObjectCount / Columns) * Spacing;
        for (int i = 0; i < SweepCount; ++i)
            sweeps.push_back({{unit(random) * width - 5, unit(random) * depth - 5, 3.0f + unit(random) * 2},
                              {unit(random) * 8 - 4, unit(random) * 8 - 4, -6.0f}});
        // Done last, when the owner's contacts list all forty objects.
        C::SharedMeshSweepCache().Fill(*owner);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void SweepThroughCache1000(benchmark::State& state) {
    Scene& scene = TheScene();
    std::size_t blocked = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter shows the blocked sweeps of one pass and does not
        // grow with the iterations.
        blocked = 0;
        for (const Sweep& s : scene.sweeps) {
            Vec3 end;
            blocked += C::SharedMeshSweepCache().Sweep(s.start, Radius, s.path, end);
            benchmark::DoNotOptimize(end);
        }
    }
    state.counters["blocked"] = static_cast<double>(blocked);
}
BENCHMARK(SweepThroughCache1000);

// The same steps, every triangle of every mesh in world space, nothing culled.
bool TouchesAnyTriangle(const Scene& scene, const Vec3& p) {
    for (const GameObject* o : scene.meshes) {
        const CollisionPart& mesh = *o->collisionSet->parts[0];
        // Adding the translation alone is enough because the objects are only moved into place,
        // not turned or scaled.
        const Vec3 at = o->worldTransform.matrix.Translation();
        for (const auto& group : mesh.groups)
            for (const auto& t : group.triangles)
                if (C::SphereIntersectsTriangle(p, Radius, mesh.vertices[t.vertices[0]] + at,
                                                mesh.vertices[t.vertices[1]] + at, mesh.vertices[t.vertices[2]] + at))
                    return true;
    }
    return false;
}

void BruteForce1000(benchmark::State& state) {
    const Scene& scene = TheScene();
    std::size_t blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (const Sweep& s : scene.sweeps) {
            const float length = Engine::Math::Length3(s.path);
            // The length is never zero, as every path goes down by 6.
            const Vec3 unit = s.path * (1.0f / length);
            for (float travelled = 0.0f; travelled < length;) {
                // Steps are 0.6 long, shorter than the sphere's diameter of 0.8, so neighbouring
                // positions overlap. The minimum makes the last test fall on the end itself: a
                // path of length 7 is tested at 0.6, 1.2 and so on to 6.6, then at 7.
                travelled = std::min(length, travelled + 1.5f * Radius);
                if (TouchesAnyTriangle(scene, s.start + unit * travelled)) {
                    ++blocked;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = static_cast<double>(blocked);
}
BENCHMARK(BruteForce1000);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"1,000 sphere sweeps through 40 cached meshes", "SweepThroughCache1000", "BruteForce1000"}});
}
