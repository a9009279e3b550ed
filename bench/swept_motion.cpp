// The swept-motion pass of 50 fast bodies falling onto a gridded floor-and-wall mesh of 10,000 triangles,
// against a reference pass on the same mesh with its cells switched off, so that every triangle is swept
// against; prints both times and their ratio.
#include "TimeRatio.h"
#include "collision/contacts/Contact.h"
#include "collision/contacts/SweptMotion.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "world/objects/DynamicsState.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;

constexpr int BodyCount = 50;
constexpr float Half = 50.0f;

struct Scene {
    WorldBuilder builder;
    Engine::Collision::CollisionPart* mesh = nullptr;
    std::vector<GameObject*> bodies;
    std::vector<Vec3> places;

    Scene() {
        mesh = &WalledArena(Half);
        GameObject& ground = StaticCollider(builder, *mesh);
        std::mt19937 random(27);
        std::uniform_real_distribution<float> where(-Half + 1.0f, Half - 1.0f);
        for (int i = 0; i < BodyCount; ++i) {
            // Each falls 3 this step from 2 above the floor, passing through it without the pass.
            const Vec3 place{where(random), where(random), 2.0f};
            GameObject& body = SweptBody(builder, place, 0.5f, {0, 0, -1}, 3.0f);
            Neighbours(body, {&ground});
            bodies.push_back(&body);
            places.push_back(place);
        }
    }

    void Lift() {
        for (std::size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->worldTransform.matrix.SetTranslation(places[i]);
        Engine::Collision::ClearContactVector(builder.World());
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Pass(benchmark::State& state, bool cells) {
    Scene& scene = TheScene();
    scene.mesh->hasGrid = cells ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Lift();
        state.ResumeTiming();
        Engine::Collision::SweepFastBodies(scene.builder.World());
        benchmark::DoNotOptimize(scene.builder.World().contacts.data());
    }
    state.counters["contacts"] = static_cast<double>(scene.builder.World().contacts.size());
    scene.mesh->hasGrid = 1;
}

void SweptPass(benchmark::State& state) {
    Pass(state, true);
}
BENCHMARK(SweptPass)->Unit(benchmark::kMicrosecond);

void EveryTrianglePass(benchmark::State& state) {
    Pass(state, false);
}
BENCHMARK(EveryTrianglePass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"Swept pass, 50 fast bodies on 10,000 triangles", "SweptPass", "EveryTrianglePass"}});
}
