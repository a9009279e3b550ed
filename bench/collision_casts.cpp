// 1,000 CastSegment and 1,000 CastShape casts through a world of 500 objects (primitive parts, and
// terrain meshes of 968 triangles on an 8 x 8 cell grid) against a brute-force reference that runs the
// part cast on every object, without the volume test and with meshes that have no cells; prints the time
// ratios at the end.
#include "TimeRatio.h"
#include "collision/queries/ObjectRaycast.h"
#include "collision/queries/WorldCasts.h"
#include "collision/shapes/ObjectVolume.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Engine::Collision::CastFilter;
using Engine::Collision::CollisionPart;
using Engine::Collision::RayHit;
using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

constexpr int ObjectCount = 500;
constexpr int CastCount = 1000;
constexpr float Spacing = 16.0f;
constexpr int Columns = 25; // 25 x 20 places
constexpr float CastLength = 250.0f;

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct MeshObject {
    GameObject* object;
    CollisionPart* gridded;
    CollisionPart* flat;
};

struct Scene {
    WorldBuilder builder;
    std::vector<GameObject*> objects;
    std::vector<MeshObject> meshes;
    std::vector<Ray> rays;
    CastFilter filter;

    Scene() {
        filter.k = 15; // every object passes
        std::mt19937 random(25);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), size(0.5f, 3.0f);
        for (int i = 0; i < ObjectCount; ++i) {
            const float x = static_cast<float>(i % Columns) * Spacing;
            const float y = static_cast<float>(i / Columns) * Spacing;
            const float z = unit(random) * 4.0f;
            if (i % 2 == 0)
                AddMesh(x, y, z, unit(random));
            else
                AddPrimitive(x, y, z, i, size(random));
        }
        // Half the rays fall steeply onto the field, half cross it low and level.
        const float width = Columns * Spacing;
        const float depth = static_cast<float>(ObjectCount / Columns) * Spacing;
        for (int i = 0; i < CastCount; ++i) {
            Ray ray;
            if (i % 2 == 0) {
                ray.origin = {unit(random) * width, unit(random) * depth, 60.0f};
                ray.direction = {unit(random) - 0.5f, unit(random) - 0.5f, -1.5f};
            } else {
                ray.origin = {-5.0f, unit(random) * depth, 0.5f + unit(random) * 3.0f};
                ray.direction = {1.0f, unit(random) - 0.5f, 0.0f};
            }
            const float length =
                std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                          ray.direction.z * ray.direction.z);
            ray.direction = {ray.direction.x / length, ray.direction.y / length, ray.direction.z / length};
            rays.push_back(ray);
        }
    }

    // A visible terrain object: its collision part is the gridded mesh, its visual mesh the same triangles.
    void AddMesh(float x, float y, float z, float amplitude) {
        const Vec3 min{-5, -5, 0}, max{5, 5, 0};
        CollisionPart& gridded = MeshBuilder().Terrain(min, max, 22, amplitude).Grid(8, 8).Build();
        CollisionPart& flat = MeshBuilder().Terrain(min, max, 22, amplitude).Build();
        GameObject& o = builder.Object(ShownObject).At(x, y, z).State(EnabledState);
        std::vector<std::uint16_t> indices;
        for (const auto& triangle : gridded.groups[0].triangles)
            indices.insert(indices.end(), std::begin(triangle.vertices), std::end(triangle.vertices));
        GiveVisualMesh(o, gridded.vertices, indices);
        GiveParts(o, {&gridded});
        C::UpdateObjectVolume(&o, 0);
        builder.World().AddObject(&o, true);
        objects.push_back(&o);
        meshes.push_back({&o, &gridded, &flat});
    }

    // A grouping object (flag 0x2) of one box, sphere or cylinder part, a third of them turned.
    void AddPrimitive(float x, float y, float z, int i, float half) {
        ObjectBuilder o = builder.Object(0x2).At(x, y, z).State(EnabledState);
        if (i % 3 == 0)
            o.Rotation({{{0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1}}});
        const float reach = half * 1.8f;
        o.Box({-reach, -reach, -reach}, {reach, reach, reach});
        CollisionPart* part = nullptr;
        switch (i % 3) {
        case 0:
            part = &BoxPart({-half, -half * 0.5f, -half}, {half, half * 0.5f, half});
            break;
        case 1:
            part = &SpherePart({0, 0, 0}, half);
            break;
        default:
            part = &CylinderPart({0, 0, 0}, half * 0.5f, half);
            break;
        }
        GiveParts(o, {part});
        builder.World().AddObject(&o.Get(), true);
        objects.push_back(&o.Get());
    }

    void UseMeshes(bool gridded) {
        for (const MeshObject& mesh : meshes)
            mesh.object->collisionSet->parts[0] = gridded ? mesh.gridded : mesh.flat;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Every ray of the scene through one of the world's casts; the hit count of the last pass is kept.
template <typename Cast> void CastAll(benchmark::State& state, Cast cast) {
    Scene& scene = TheScene();
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Ray& ray : scene.rays)
            hits += cast(scene.builder.World(), nullptr, ray.origin, ray.direction, CastLength,
                         scene.filter) != nullptr;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void CastSegment1000(benchmark::State& state) {
    CastAll(state, [](auto&&... args) { return C::CastSegment(args...); });
}
BENCHMARK(CastSegment1000);

void CastShape1000(benchmark::State& state) {
    CastAll(state, [](auto&&... args) { return C::CastShape(args...); });
}
BENCHMARK(CastShape1000);

// The part cast of every object for every ray, nearest hit kept, meshes searched triangle by triangle.
void BruteForce1000(benchmark::State& state) {
    Scene& scene = TheScene();
    scene.UseMeshes(false);
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Ray& ray : scene.rays) {
            RayHit hit;
            hit.t = CastLength;
            std::uint8_t stop = 0;
            for (GameObject* o : scene.objects)
                C::RaycastObjectParts(&scene.builder.World(), *o, ray.origin, ray.direction, hit.t, 0,
                                      scene.filter, true, true, hit, stop);
            hits += hit.object != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    scene.UseMeshes(true);
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BruteForce1000);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"1,000 CastSegment casts, 500 objects", "CastSegment1000", "BruteForce1000"},
         {"1,000 CastShape casts, 500 objects", "CastShape1000", "BruteForce1000"}});
}
