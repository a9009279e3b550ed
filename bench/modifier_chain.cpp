// Modifier chains: read for every object that carries modifiers while a world loads, copied for every
// spawn from a template. Decodes an object whose chain holds one section of each common inline kind, and
// copies that chain onto a spawned object; queued requests are dropped as a resolution would take them.
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

namespace {

namespace Res = Engine::Resource;
namespace S = Karnwick::Testing::ModifierSections;
using namespace Karnwick::Testing;

// Builds the bytes of one object with a chain of modifiers, then times turning such bytes into an
// object and copying the chain from one object to another. Both benchmarks first choose the game
// and reserve the registry, because decoding follows, and clear the registry when they finish. The
// decoding side removes its object after every pass, while the copying side decodes once and keeps
// that object as its source throughout.
std::vector<std::uint8_t> ChainObject() {
    ModifierChainWriter chain(true, 1);
    // Twelve sections over eleven different kinds, as kind 7 comes twice.
    chain.Section(5, S::Follower(true))
        .Section(7, S::ObjectLink(29, 0xFFFFFFFFu))
        .Section(13, S::Attachment(true, 1, 2, 3))
        .Section(15, S::SpatialSound(0, {1, 2, 3}, {4}))
        .Section(23, S::Surface(true, 2, 0xFFFFFFFFu, 3))
        .Section(26, S::ScaleFactors(1.0f))
        .Section(28, S::FxController(9, 1, 1, S::BurstPart(9, 0, 1.0f)))
        .Section(32, S::Halo(1, 0xFFFFFFFFu))
        .Section(37, S::MaterialPass(0, false))
        .Section(42, S::Oscillation(0x7))
        .Section(46, S::TrailRender(2, 0xFFFFFFFFu))
        .Section(7, S::ObjectLink(29, 0xFFFFFFFFu), 0, 0x1); // masked: dropped
    GaoWriter gao(true, 1);
    gao.mask = 0x2000;
    gao.modifierFlag = 1;
    // Taken once the chain is complete, since the object's own bytes are built around it.
    gao.modifierChain = chain.Bytes();
    return gao.Bytes();
}

void DecodeModifierChain(benchmark::State& state) {
    Engine::Core::App().gameIndex = 1;
    Engine::World::Objects::ReserveRegistry();
    Res::GameResourceLoader loader(nullptr);
    // Made outside the loop, so the cost of writing the bytes is not timed.
    const std::vector<std::uint8_t> bytes = ChainObject();
    for (auto _ : state) {
        vur::ziz::GameObject* object = Res::DecodeGameObject(loader, 0x100, bytes);
        benchmark::DoNotOptimize(object);
        // Every pass decodes under the same key 0x100, so the object is taken out again before the
        // next one begins.
        Engine::World::Objects::Unregister(object);
        // Keeps requests from piling up over the iterations. This and the unregistering are part
        // of the measured time.
        Res::Requests::Clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    Engine::World::Objects::ClearRegistry();
}
BENCHMARK(DecodeModifierChain);

void CopyModifierChain(benchmark::State& state) {
    Engine::Core::App().gameIndex = 1;
    Engine::World::Objects::ReserveRegistry();
    Res::GameResourceLoader loader(nullptr);
    // The temporary bytes live until this statement ends, which is long enough for the call.
    vur::ziz::GameObject* source = Res::DecodeGameObject(loader, 0x100, ChainObject());
    Res::Requests::Clear();
    vur::ziz::GameObject target;
    for (auto _ : state) {
        Engine::World::Components::CopyModifiers(&target, source, 0.0f);
        benchmark::DoNotOptimize(target.modifiers.data());
    }
    // Counts modifiers and not chains, so the rate is per copied modifier. It reads the source and
    // therefore has to come before the registry is cleared.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source->modifiers.size()));
    Engine::World::Objects::ClearRegistry();
}
BENCHMARK(CopyModifierChain);

} // namespace

BENCHMARK_MAIN();
