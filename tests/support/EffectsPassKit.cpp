/*
 * Prepares objects and worlds for the effects update, runs it and counts the resulting particles.
 * RunEffectsPass builds its argument record through MakeEffectsPassArgs, and BindParticles builds
 * on AddEffectModifier. LiveParticles only reads the state that a pass leaves behind.
 */
#include "support/EffectsPassKit.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/containers/Containers.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;

// The old value is saved before the body overwrites it, so guards can nest: an inner one restores
// what the outer one set.
MainLoopGuard::MainLoopGuard(bool running) : saved(Engine::Core::App().mainLoopRunning) {
    Engine::Core::App().mainLoopRunning = running;
}

MainLoopGuard::~MainLoopGuard() {
    Engine::Core::App().mainLoopRunning = saved;
}

Engine::FX::EffectsPassArgs MakeEffectsPassArgs(std::initializer_list<vur::ziz::WorldContainer*> worlds,
                                                float frameDelta, double gameSeconds) {
    Engine::FX::EffectsPassArgs args;
    // The step stays at 1/60 s whatever frameDelta is passed.
    args.stepSeconds = 1.0 / 60.0;
    args.frameDelta = frameDelta;
    args.gameSeconds = gameSeconds;
    for (vur::ziz::WorldContainer* w : worlds)
        args.worlds.Add(Engine::World::Containers::TokenOf(w),
                        Engine::World::Containers::SharedFromPointer(w));
    return args;
}

void RunEffectsPass(std::initializer_list<vur::ziz::WorldContainer*> worlds, float frameDelta,
                    double gameSeconds) {
    Engine::FX::EffectsPassArgs args = MakeEffectsPassArgs(worlds, frameDelta, gameSeconds);
    Engine::FX::UpdateEffects(args);
}

C::Modifier& AddEffectModifier(vur::ziz::GameObject& owner, std::uint32_t kind, std::uint32_t flags) {
    owner.flagWord |= vur::ziz::ObjectFlags::Behaviour;
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = kind;
    m->owner = &owner;
    EXPECT_TRUE(C::CreatePayload(&owner, m)) << kind;
    // The caller's flags are added after the payload is created, so bits set during creation are
    // kept.
    m->flags |= flags;
    return *m;
}

C::Modifier& BindParticles(vur::ziz::GameObject& source, vur::ziz::GameObject& system, bool followSource) {
    C::Modifier& m = AddEffectModifier(source, 30);
    // Creates the payload when the modifier still has none, because the next line dereferences it.
    if (!m.payload)
        C::CreateKind30Payload(&m, nullptr);
    // This assigns the whole option word, so bits other than the follow bit are cleared.
    C::PayloadAs<C::MeshParticleController>(m)->optionBits = followSource ? 1u : 0u;
    m.resourceSlot = &system;
    return m;
}

std::uint32_t LiveParticles(const vur::ziz::GameObject& object) {
    // An object without a runtime counts as 0; otherwise the instances are summed, so 3 and 5 live
    // slots give 8.
    const auto runtime = Engine::FX::Particles::GetRuntime(&object);
    std::uint32_t n = 0;
    if (runtime)
        for (const auto& instance : runtime->instances)
            n += instance->slots.count;
    return n;
}

} // namespace Karnwick::Testing
