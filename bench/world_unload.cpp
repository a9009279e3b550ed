// Destroying a world's objects, as the world unload does: every listed object of a world is destroyed
// inside one deferral of the registry. The world holds N scripted objects (every four share one AI
// instance) and every tenth is an owner whose next three objects are its child objects. Prints the time
// per object at 1,000, 4,000 and 16,000 objects and how much it grows from the smallest world to the
// largest: a destruction that walks every live object would grow it about sixteen times.
#include "TimeRatio.h"
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "resources/GameResourceLoader.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

std::map<int, double> secondsPerObject;

void DestroyWorldObjects(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        Karnwick::Testing::WorldBuilder builder{1};
        Engine::Resource::GameResourceLoader loader(nullptr);
        Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
        model->useCount = 30000;
        std::vector<GameObject*> objects;
        objects.reserve(static_cast<std::size_t>(count));
        Engine::AI::Instance* instance = nullptr;
        for (int i = 0; i < count; ++i) {
            GameObject& o = builder.Object(Flags::Behaviour | Flags::Scripted).Enter().Get();
            if (i % 4 == 0) {
                instance = loader.Adopt(Engine::AI::NewInstance());
                instance->loader = &loader;
                instance->model = model;
            }
            o.aiInstance = instance;
            objects.push_back(&o);
        }
        for (int i = 0; i + 3 < count; i += 10)
            for (int k = 1; k <= 3; ++k)
                objects[static_cast<std::size_t>(i)]->childObjects.push_back(
                    objects[static_cast<std::size_t>(i + k)]);

        const auto start = std::chrono::steady_clock::now();
        Engine::World::DestroyListedObjects(builder.World(), nullptr, nullptr);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    secondsPerObject[count] = total / static_cast<double>(state.iterations()) / count;
    state.counters["us_per_object"] = secondsPerObject[count] * 1e6;
}

} // namespace

BENCHMARK(DestroyWorldObjects)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::ConsoleReporter console;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, console))
        return 1;
    for (const auto& [count, seconds] : secondsPerObject)
        std::printf("world unload: %d objects, %.3f us per object\n", count, seconds * 1e6);
    if (secondsPerObject.count(1000) && secondsPerObject.count(16000))
        std::printf("world unload: time per object grows %.2f x from 1,000 to 16,000 objects (goal: at most "
                    "1.5 x)\n",
                    secondsPerObject[16000] / secondsPerObject[1000]);
    return 0;
}
