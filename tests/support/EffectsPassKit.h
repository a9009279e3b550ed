// The per-step effects pass for tests: the main-loop flag set for a test and put back, a fresh argument
// record per run (a record runs once), modifiers added as the section readers leave them, particle
// systems bound by kind-30 modifiers to mesh sources, and particle counts.
//
//   MainLoopGuard loop{true};
//   RunEffectsPass({&world.World(), &world.OtherWorld()});
//   C::Modifier& binding = AddEffectModifier(source, 30);
#pragma once

#include "fx/particles/UpdateEffects.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <initializer_list>

namespace Karnwick::Testing {

// Sets the main-loop flag for the scope and puts the old value back.
struct MainLoopGuard {
    explicit MainLoopGuard(bool running);
    ~MainLoopGuard();
    MainLoopGuard(const MainLoopGuard&) = delete;
    MainLoopGuard& operator=(const MainLoopGuard&) = delete;
    bool saved;
};

// One pass over the worlds (each registered container) with a new record of a 1/60 s step.
void RunEffectsPass(std::initializer_list<vur::ziz::WorldContainer*> worlds, float frameDelta = 1.0f / 60.0f,
                    double gameSeconds = 1.0);
// The record RunEffectsPass makes, for a test that runs it itself.
Engine::FX::EffectsPassArgs MakeEffectsPassArgs(std::initializer_list<vur::ziz::WorldContainer*> worlds,
                                                float frameDelta = 1.0f / 60.0f, double gameSeconds = 1.0);

// A modifier of the kind with its payload, appended to the object's list (flag 0x2000 given).
Engine::World::Components::Modifier& AddEffectModifier(vur::ziz::GameObject& owner, std::uint32_t kind,
                                                       std::uint32_t flags = 0);
// A kind-30 modifier on the source that binds the particle-system object to it.
Engine::World::Components::Modifier& BindParticles(vur::ziz::GameObject& source, vur::ziz::GameObject& system,
                                                   bool followSource = false);
// Live particles over every instance of the object's runtime (0 without one).
std::uint32_t LiveParticles(const vur::ziz::GameObject& object);

} // namespace Karnwick::Testing
