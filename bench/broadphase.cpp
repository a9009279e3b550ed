// One broad-phase update of 512 moving boxes and spheres against the brute-force test of every pair;
// prints the time ratio at the end.
#include "world/spatial/Broadphase.h"
#include "TimeRatio.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Engine::World::Broadphase;
using vur::ziz::GameObject;

constexpr int VolumeCount = 512;
constexpr int Frames = 64; // precomputed small moves, replayed in a loop

struct Scene {
    Karnwick::Testing::WorldBuilder builder;
    std::vector<GameObject*> objects;
    std::vector<std::array<float, 3>> moves; // Frames x VolumeCount steps

    Scene() {
        std::mt19937 random(17);
        std::uniform_real_distribution<float> where(0.0f, 200.0f), size(0.5f, 4.0f), step(-0.2f, 0.2f);
        // Odd volumes become spheres and even ones boxes. A box draws six separate sizes, so it
        // lies unevenly around its position and measures 1 to 8 along an axis.
        for (int i = 0; i < VolumeCount; ++i) {
            auto o = builder.Object().At(where(random), where(random), where(random)).State(0x20);
            if (i % 2)
                o.Sphere({0, 0, 0}, size(random));
            else
                o.Box({-size(random), -size(random), -size(random)},
                      {size(random), size(random), size(random)});
            builder.World().EnsureInBroadphase(&o.Get());
            objects.push_back(&o.Get());
        }
        Broadphase::Update(&builder.World());
        for (int i = 0; i < Frames * VolumeCount; ++i)
            moves.push_back({step(random), step(random), step(random)});
    }

    // Moves every volume by its step of a frame; the frames alternate in direction so the scene stays put.
    void Move(int frame) {
        // Frames 0 to 63 add the recorded steps and 64 to 127 subtract the same ones, so after 128
        // frames a volume is back where it began, save for rounding. Frame 70 gives 70 / 64 = 1,
        // hence -1, and 70 % 64 = 6, so it undoes step set 6.
        const float sign = (frame / Frames) % 2 ? -1.0f : 1.0f;
        const std::array<float, 3>* step = &moves[static_cast<std::size_t>(frame % Frames) * VolumeCount];
        for (GameObject* o : objects) {
            for (int axis = 0; axis < 3; ++axis)
                o->worldTransform.matrix.m[3][axis] += sign * (*step)[axis];
            ++step;
        }
    }
};

// Both benchmarks share this scene, built on the first call and ahead of the timed loop, so they
// work on the same volumes.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BroadphaseUpdate(benchmark::State& state) {
    Scene& scene = TheScene();
    int frame = 0;
    for (auto _ : state) {
        // The move is timed here and in BruteForcePairs alike, so its cost sits on both sides of
        // the ratio.
        scene.Move(frame++);
        Broadphase::Update(&scene.builder.World());
    }
}
BENCHMARK(BroadphaseUpdate);

struct Box {
    float min[3], max[3];
};

void BruteForcePairs(benchmark::State& state) {
    Scene& scene = TheScene();
    std::vector<Box> boxes(scene.objects.size());
    int frame = 0;
    for (auto _ : state) {
        scene.Move(frame++);
        for (std::size_t i = 0; i < scene.objects.size(); ++i) {
            const GameObject& o = *scene.objects[i];
            const auto& m = o.worldTransform.matrix.m;
            const float* b = o.bounds.working;
            const bool sphere = vur::ziz::BoundsAreSphere(o.bounds);
            // A sphere keeps its centre in b[0..2] and its radius in b[3]; a box keeps its minimum
            // in b[0..2] and its maximum in b[3..5]. At translation 100, a centred sphere of
            // radius 2 spans 98 to 102, and a box from -1 to 3 spans 99 to 103.
            for (int axis = 0; axis < 3; ++axis) {
                boxes[i].min[axis] = sphere ? m[3][axis] + b[axis] - b[3] : m[3][axis] + b[axis];
                boxes[i].max[axis] = sphere ? m[3][axis] + b[axis] + b[3] : m[3][axis] + b[3 + axis];
            }
        }
        std::size_t overlaps = 0;
        // Starting j past i tests each pair once: 512 x 511 / 2 = 130,816 tests per frame.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& a = boxes[i];
                const Box& b = boxes[j];
                // Strict comparisons leave boxes that merely touch uncounted; spheres are compared
                // by their enclosing boxes.
                overlaps += a.min[0] < b.max[0] && b.min[0] < a.max[0] && a.min[1] < b.max[1] &&
                            b.min[1] < a.max[1] && a.min[2] < b.max[2] && b.min[2] < a.max[2];
            }
        benchmark::DoNotOptimize(overlaps);
    }
}
BENCHMARK(BruteForcePairs);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"Broad phase, 512 moving volumes per step", "BroadphaseUpdate", "BruteForcePairs"}});
}
