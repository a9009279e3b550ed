// Game object decoding: every object of a world pack goes through it while the world loads. Decodes an
// object with every section, and a plain object, in the full layout; each decoded object is released
// and its queued requests dropped, as they would be resolved by the pack's loader.
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "support/ObjectResourceWriters.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

namespace {

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

void Decode(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    Engine::World::Objects::ReserveRegistry();
    Res::GameResourceLoader loader(nullptr);
    for (auto _ : state) {
        vur::ziz::GameObject* object = Res::DecodeGameObject(loader, 0x100, bytes);
        benchmark::DoNotOptimize(object);
        Engine::World::Objects::Unregister(object);
        Res::Requests::Clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    Engine::World::Objects::ClearRegistry();
    Res::Textures::ResetRegistry();
}

void DecodeEverySection(benchmark::State& state) {
    Engine::Core::App().gameIndex = 2;
    Decode(state, EverySectionGameObject(true, 2));
}
BENCHMARK(DecodeEverySection);

void DecodePlainObject(benchmark::State& state) {
    Engine::Core::App().gameIndex = 1;
    Decode(state, GaoWriter(true).Bytes());
}
BENCHMARK(DecodePlainObject);

} // namespace

BENCHMARK_MAIN();
