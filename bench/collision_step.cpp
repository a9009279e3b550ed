// One collision step of 200 dynamic spheres on a gridded floor-and-wall mesh of 10,000 triangles, against
// a reference step on the same mesh with its cells switched off, so that every triangle is visited; prints
// both times, their ratio and the step's share of the 16.67 ms frame budget.
#include "TimeRatio.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/shapes/ShapeSet.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "world/objects/DynamicsState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;

constexpr int BodyCount = 200;
constexpr float Half = 50.0f;
constexpr double FrameBudgetMicros = 1e6 / 60.0;

struct Scene {
    WorldBuilder builder;
    Engine::Collision::CollisionPart* mesh = nullptr;
    std::vector<GameObject*> bodies;
    std::vector<Vec3> places;

    Scene() {
        mesh = &WalledArena(Half);
        StaticCollider(builder, *mesh);
        std::mt19937 random(26);
        std::uniform_real_distribution<float> where(-Half + 1.0f, Half - 1.0f);
        for (int i = 0; i < BodyCount; ++i) {
            // One in ten leans on a wall.
            Vec3 place{where(random), where(random), 0.45f};
            if (i % 10 == 0)
                place.x = Half - 0.45f;
            GameObject& body = DynamicBody(builder, place, 0.5f);
            body.dynamics->momentum = {0.01f, 0, 0};
            bodies.push_back(&body);
            places.push_back(place);
        }
    }

    // Every body sunk a little, as the dynamics of a falling step would leave it.
    void Drop() {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            GameObject& body = *bodies[i];
            body.worldTransform.matrix.SetTranslation(places[i]);
            MovedFrom(body, {places[i].x, places[i].y, 0.6f});
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Step(benchmark::State& state, bool cells) {
    Scene& scene = TheScene();
    scene.mesh->hasGrid = cells ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Drop();
        state.ResumeTiming();
        Engine::Collision::RunCollisionStep(scene.builder.World());
        benchmark::DoNotOptimize(scene.builder.World().contacts.data());
    }
    state.counters["contacts"] = static_cast<double>(scene.builder.World().contacts.size());
    scene.mesh->hasGrid = 1;
}

void CollisionStep(benchmark::State& state) {
    Step(state, true);
}
BENCHMARK(CollisionStep)->Unit(benchmark::kMicrosecond);

void EveryTriangleStep(benchmark::State& state) {
    Step(state, false);
}
BENCHMARK(EveryTriangleStep)->Unit(benchmark::kMicrosecond);

// The time-ratio lines, then the step's share of one frame at 60 steps a second.
class BudgetReporter : public Karnwick::Bench::TimeRatioReporter {
public:
    using TimeRatioReporter::TimeRatioReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        TimeRatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                micros_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
    }
    void Finalize() override {
        TimeRatioReporter::Finalize();
        for (const auto& [name, micros] : micros_)
            std::printf("%s: %.3f us per step, %.2f %% of the 16.67 ms frame budget\n", name.c_str(), micros,
                        100.0 * micros / FrameBudgetMicros);
    }

private:
    std::map<std::string, double> micros_;
};

} // namespace

int main(int argc, char** argv) {
    BudgetReporter reporter(
        {{"Collision step, 200 spheres on 10,000 triangles", "CollisionStep", "EveryTriangleStep"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    return 0;
}
