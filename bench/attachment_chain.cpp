// Composing an attached object's world transform down its chain of parents (UpdateAttachmentChain, with
// its cycle check) against composing the same chain with plain Multiply calls; prints the time ratio and
// the heap allocations an update made, which must stay 0: the walk keeps its chain and its visited set
// on the stack.
#include "TimeRatio.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include "HeapCount.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Engine::World::TransformValue;
using Karnwick::Testing::Placement;
using vur::ziz::GameObject;

// A top object and links attached one below the other; the last link is the object updated.
struct Chain {
    Karnwick::Testing::WorldBuilder builder;
    GameObject* top = nullptr;
    std::vector<GameObject*> links; // from the updated object upwards

    explicit Chain(int length) {
        top = &builder.Object(0x1000).Get();
        top->worldTransform = Placement({0, 0, 1}, 0.4f, {5, 0, 0});
        GameObject* above = top;
        for (int i = 0; i < length; ++i) {
            GameObject& link = builder.Object(0x1000 | 0x1).Parent(*above).Get();
            link.localTransform = Placement({1, 0.5f, 0}, 0.1f * static_cast<float>(i + 1), {0, 1, 0});
            links.insert(links.begin(), &link);
            above = &link;
        }
    }
};

std::map<std::string, double>& AllocationsPerUpdate() {
    static std::map<std::string, double> counts;
    return counts;
}

void UpdateChain(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    GameObject* object = chain.links.front();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(object->UpdateAttachmentChain());
        benchmark::ClobberMemory();
    }
    const double perUpdate = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                             static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_update"] = perUpdate;
    AllocationsPerUpdate()["UpdateChain/" + std::to_string(state.range(0))] = perUpdate;
}
BENCHMARK(UpdateChain)->Arg(1)->Arg(4)->Arg(16);

void MultiplyChain(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    using namespace Engine::Math::Transform;
    for (auto _ : state) {
        Value a = Value::Identity();
        Flags flags{};
        for (GameObject* link : chain.links)
            Multiply(flags, a, a, flags, link->localTransform.matrix, link->localTransform.flags);
        Multiply(flags, a, a, flags, chain.top->worldTransform.matrix, chain.top->worldTransform.flags);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MultiplyChain)->Arg(1)->Arg(4)->Arg(16);

} // namespace

int main(int argc, char** argv) {
    const int result = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Attachment chain of 1 object", "UpdateChain/1", "MultiplyChain/1"},
         {"Attachment chain of 4 objects", "UpdateChain/4", "MultiplyChain/4"},
         {"Attachment chain of 16 objects", "UpdateChain/16", "MultiplyChain/16"}});
    for (const auto& [name, count] : AllocationsPerUpdate())
        std::printf("%s: %.3f heap allocations per update\n", name.c_str(), count);
    return result;
}
