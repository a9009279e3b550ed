// The per-step effects pass. Once per fixed step, after the per-object pass, the world step hands it the
// step's worlds; the pass gathers every object that carries effect state (particle systems with their
// kind-30 bindings to source meshes, effect-set controllers, palette fades and dissolves, periodic
// triggers, bursts), then updates each piece once, in a fixed order: controller sets, palette fades and
// dissolves, the worlds' particle-system lists, periodic triggers, bursts, and last the particle systems
// (binding, distance level, emission, stepping, pruning, attachments). Every container of the pass lives
// in one monotonic pool over the scratch pool, released when the pass ends. Main thread only.
#pragma once

#include "core/StepPasses.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct RenderManagerNode;
struct WorldContainer;
} // namespace vur::ziz
namespace Engine::World::Components {
struct Modifier;
}
namespace Engine::FX::EffectSets {
class Controller;
}

namespace Engine::FX {

class ObjectIndex;
namespace Particles {
struct Runtime;
}

// The world step's record for one step: step seconds, frame time, game time, the worlds (each once) and
// the done byte that makes a second call with the same record do nothing.
using EffectsPassArgs = Core::EffectsPass;

// A particle system reached this step: the particle-system object and its runtime, the source object a
// kind-30 binding names (empty without one), whether particles follow the source's skinned positions, the
// binding modifier and the object that holds it.
struct EffectResourceSet {
    std::shared_ptr<vur::ziz::GameObject> particleObject;
    std::shared_ptr<Particles::Runtime> runtime;
    std::shared_ptr<vur::ziz::GameObject> source;
    std::uint8_t followSource = 0;
    World::Components::Modifier* binding = nullptr;
    std::shared_ptr<vur::ziz::GameObject> bindingOwner;
    vur::ziz::WorldContainer* world = nullptr;

    // Drops the shared references.
    void Release();
};

struct ControllerSetEntry {
    std::shared_ptr<vur::ziz::GameObject> object;
    std::shared_ptr<EffectSets::Controller> controller;
    vur::ziz::WorldContainer* world = nullptr;
};

// A palette fade or dissolve: the object, its kind-28 modifier and the object the gathering started from
// (the object itself when none).
struct EffectArrayEntry {
    std::shared_ptr<vur::ziz::GameObject> object;
    World::Components::Modifier* modifier = nullptr;
    std::shared_ptr<vur::ziz::GameObject> parent;
    vur::ziz::WorldContainer* world = nullptr;
};

// A periodic trigger (kind 44) or a burst group (kind 28).
struct ModifierEntry {
    std::shared_ptr<vur::ziz::GameObject> object;
    World::Components::Modifier* modifier = nullptr;
    vur::ziz::WorldContainer* world = nullptr;
};

// What one pass gathers, all of it in the pass's pool; the world and visited index of the world being
// gathered.
struct EffectsGathering {
    explicit EffectsGathering(std::pmr::memory_resource* memory)
        : particles(memory), controllerSets(memory), effectArrays(memory), triggers(memory), bursts(memory) {}

    std::pmr::vector<EffectResourceSet> particles;
    std::pmr::vector<ControllerSetEntry> controllerSets;
    std::pmr::vector<EffectArrayEntry> effectArrays;
    std::pmr::vector<ModifierEntry> triggers;
    std::pmr::vector<ModifierEntry> bursts;
    vur::ziz::WorldContainer* world = nullptr;
    ObjectIndex* visited = nullptr;
};

void UpdateEffects(EffectsPassArgs& args);
// The same with the pass's pool over another upstream resource than the scratch pool.
void UpdateEffects(EffectsPassArgs& args, std::pmr::memory_resource* upstream);

// One object's effect state; recursive over a group's children (force set).
void GatherObjectEffects(EffectsGathering& g, vur::ziz::GameObject* object, bool force,
                         vur::ziz::GameObject* parent);
// One particle entry for a particle-system object, bound to a source by the binding modifier when given.
void GatherParticleSystem(EffectsGathering& g, vur::ziz::GameObject* object, vur::ziz::GameObject* source,
                          std::uint8_t followSource, World::Components::Modifier* binding,
                          vur::ziz::GameObject* bindingOwner);
// Burst and effect-array entries of a mesh object's modifiers.
void GatherModifierEffects(EffectsGathering& g, vur::ziz::GameObject* object, bool force,
                           vur::ziz::GameObject* parent);
void GatherControllerSets(EffectsGathering& g, vur::ziz::GameObject* object, vur::ziz::WorldContainer* world,
                          std::uint32_t mask);
void GatherChildControllerSets(EffectsGathering& g, vur::ziz::GameObject* object,
                               vur::ziz::WorldContainer* world);
// The objects that shown render-manager nodes of the list carry.
void GatherNodeObjects(EffectsGathering& g,
                       const std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>& list);

namespace Particles {

// The rate level of detail of a system at the object: 255 (full) near the camera or without one, down
// to 1 for a system that covers little of the view.
std::uint8_t DistanceLevel(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world);

} // namespace Particles
} // namespace Engine::FX
