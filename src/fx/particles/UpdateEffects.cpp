/*
 * Runs the effects pass in two phases: gather entries from the live worlds, then update them kind
 * by kind. Entries hold shared references to objects but raw pointers to modifiers and worlds, and
 * one update can change what a later one relies on. Each update therefore looks its objects up
 * again, checks that the world is live and, for modifiers, that the object still holds them. Sets
 * of pointers already handled keep a piece reached by several routes from being updated twice.
 */
#include "fx/particles/UpdateEffects.h"

#include "core/AppState.h"
#include "core/ScratchPool.h"
#include "fx/ObjectIndex.h"
#include "fx/Particles.h"
#include "fx/PassOwners.h"
#include "fx/effectsets/Controller.h"
#include "fx/particles/DrawInterface.h"
#include "fx/particles/Emit.h"
#include "fx/particles/PassObjects.h"
#include "fx/particles/Stepping.h"
#include "fx/particles/Trigger.h"
#include "fx/render_effects/UpdatePass.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/payloads/Burst.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Engine::FX {
namespace {

using vur::ziz::GameObject;
using World::Components::Modifier;

// The pass's pool: its first block is this small, later ones grow from the scratch pool.
constexpr std::size_t FirstPoolBlock = 48;
// A binding modifier with any of these four bits set loses its particle entry for the pass.
constexpr std::uint32_t PassSwitchedOff = 0x0F000000;
// Tested in a definition's flagsB: in the later games it makes the emission rate depend on the
// distance level.
constexpr std::uint32_t ScaledRateBit = 1u << 11;

// Remembers what a loop has handled. The pool beneath is monotonic, so memory given up by a rehash
// is not reused before the pass ends.
template <class T> using PassSet = std::pmr::unordered_set<T>;

bool WorldActive(const vur::ziz::WorldContainer* world) {
    return world && World::Containers::IsLive(world);
}

// The modifier pointer is compared and not read, so the question may be asked of one that has
// since been destroyed. Callers read the modifier only after a true answer.
bool Holds(const GameObject& o, const Modifier* m) {
    return m && std::find(o.modifiers.begin(), o.modifiers.end(), m) != o.modifiers.end();
}

// The binding modifier while the object that holds it still does, else null.
Modifier* LiveBinding(const EffectResourceSet& e) {
    const GameObject* owner = World::Objects::LiveGet(e.bindingOwner);
    return owner && Holds(*owner, e.binding) ? e.binding : nullptr;
}

// Gathers one world's entries. The visited index lives for this call alone, so g.visited is set
// back to null before the index goes out of scope.
void GatherWorld(EffectsGathering& g, vur::ziz::WorldContainer& w, std::pmr::memory_resource* pool) {
    ObjectIndex visited(pool);
    g.world = &w;
    g.visited = &visited;
    for (std::size_t i = 0; i < w.objects.size(); ++i) {
        GameObject* o = w.objects[i].IsValid() ? World::Objects::LivePointer(w.objects[i].object) : nullptr;
        if (!o || !PassTakesPart(*o))
            continue;
        // An inactive object still has its effects gathered here, but its controller sets and
        // those of its children are left out.
        if (!o->modifiers.empty() || IsGroupWithChildren(*o) || Particles::DefinitionOf(o)) {
            GatherObjectEffects(g, o, false, nullptr);
            if (!PassInactive(*o)) {
                GatherControllerSets(g, o, &w, 0x1000000);
                GatherChildControllerSets(g, o, &w);
            }
        }
    }
    // A token whose object has died is looked up as live first, so the gatherer is handed the
    // lookup's result and not a stale pointer.
    for (std::size_t i = 0; i < w.extraList.size(); ++i)
        GatherChildControllerSets(g, World::Objects::LiveFromToken(w.extraList[i]), &w);
    // The order is 0, 2, 1, not ascending. Keep it: the updates act on the first usable entry of a
    // duplicate, so gathering order can decide which one counts.
    for (const int list : {0, 2, 1})
        GatherNodeObjects(g, w.nodeLists[list]);
    // Emptied here and filled again by RefillSystemLists, once the entries with dead or
    // switched-off bindings are gone.
    w.particleSystems.clear();
    visited.Release();
    g.visited = nullptr;
}

void UpdateControllerSets(const EffectsGathering& g, std::pmr::memory_resource* pool, float globalTime,
                          bool rewinding) {
    PassSet<const EffectSets::Controller*> done(pool);
    for (const ControllerSetEntry& e : g.controllerSets) {
        GameObject* o = World::Objects::LiveGet(e.object);
        // The insert comes last, so an entry with a dead object or world does not use up the
        // controller's turn and a later entry can still update it.
        if (!o || !WorldActive(e.world) || !done.insert(e.controller.get()).second)
            continue;
        // The object may have lost the modifier since gathering, so the controller is updated only
        // while one of its modifiers still carries it as payload.
        const bool held = std::any_of(o->modifiers.begin(), o->modifiers.end(), [&](const Modifier* m) {
            return m && m->kind == EffectSets::ControllerKind && m->payload.get() == e.controller.get();
        });
        if (held)
            e.controller->Update(o, World::Components::KeyedCurve::TimeFor(o, globalTime), rewinding);
    }
}

void UpdateEffectArrays(const EffectsGathering& g, std::pmr::memory_resource* pool, float globalTime,
                        float frameTime, bool rewinding) {
    PassSet<const Modifier*> done(pool);
    for (const EffectArrayEntry& e : g.effectArrays) {
        GameObject* o = World::Objects::LiveGet(e.object);
        GameObject* parent = World::Objects::LiveGet(e.parent);
        // The parent must be alive as well, since StepModifier receives it. Holds runs before the
        // modifier is read.
        if (!o || !parent || !WorldActive(e.world) || !done.insert(e.modifier).second ||
            !Holds(*o, e.modifier))
            continue;
        RenderEffects::StepModifier(*e.modifier, o, parent, globalTime, frameTime, rewinding);
    }
}

// Each world's particle-system list: every bound runtime once, with its object's token.
void RefillSystemLists(const EffectsPassArgs& args, const EffectsGathering& g,
                       std::pmr::memory_resource* pool) {
    for (const auto& owner : args.worlds.worlds) {
        vur::ziz::WorldContainer* w = owner.get();
        if (!WorldActive(w))
            continue;
        // A new set for each world, so a runtime bound in two worlds is listed in both.
        PassSet<const Particles::Runtime*> listed(pool);
        for (const EffectResourceSet& e : g.particles) {
            if (e.world != w || !e.binding || !listed.insert(e.runtime.get()).second)
                continue;
            w->particleSystems.push_back(
                {World::Objects::TokenOf(World::Objects::LiveGet(e.particleObject)), e.runtime});
        }
    }
}

// Shared loop for triggers and bursts: calls step once per modifier, and only while a live object
// in a live world holds it.
template <class Step>
void UpdateModifierEntries(const std::pmr::vector<ModifierEntry>& entries, std::pmr::memory_resource* pool,
                           Step&& step) {
    PassSet<const Modifier*> done(pool);
    for (const ModifierEntry& e : entries) {
        GameObject* o = World::Objects::LiveGet(e.object);
        if (o && WorldActive(e.world) && done.insert(e.modifier).second && Holds(*o, e.modifier))
            step(*e.modifier, o);
    }
}

// The step time of a system without a source: the frame time in the first game; later, the object's own
// step time of the game's step (of the rewind's, backward, while it plays back).
float UnboundStepTime(const GameObject* p, const EffectsPassArgs& args, bool rewinding) {
    if (Core::CurrentGame() == 0)
        return args.frameDelta;
    float x = args.frameDelta;
    // Without a rewind clock the frame time stands. With one, a step of 16667 microseconds becomes
    // -0.016667 s; TimeFor sees the sign, and the result is made positive below.
    if (rewinding)
        if (const World::Rewind::Clock* clock = World::Rewind::Current())
            x = -static_cast<float>(static_cast<double>(clock->stepMicros) * 1e-6);
    return std::fabs(World::Components::KeyedCurve::TimeFor(p, x));
}

// Holds references to the caller's arguments and sets, so it must not outlive the
// UpdateParticleSystems call that builds it.
struct SystemStep {
    const EffectsPassArgs& args;
    bool rewinding;
    bool laterGame;
    PassSet<const Particles::Runtime*>& handled;
    PassSet<const Modifier*>& handledBindings;
};

// Handles one entry of a system. Every bound entry with a usable source emits, but only the
// designated one goes on to step, prune and mark the runtime handled. With bindings A, B and C and
// C designated, A and B emit and return, then C emits and steps the particles of all three.
void StepParticleEntry(SystemStep& s, const EffectResourceSet& e, bool designated, bool bound) {
    using Particles::FlagByte;
    GameObject* p = World::Objects::LiveGet(e.particleObject);
    Particles::Definition* d = Particles::DefinitionOf(p);
    // The object may have been given another runtime since gathering; such an entry is dropped.
    if (!WorldActive(e.world) || !d || Particles::GetRuntime(p) != e.runtime)
        return;
    GameObject* source = World::Objects::LiveGet(e.source);
    // A source that was named but has died skips the entry, so it is not mistaken for a system
    // without a source.
    if (e.source && !source)
        return;
    // A system can be reached both directly and through a binding; the direct entry gives way to
    // the bound one.
    if (!source && bound)
        return;
    // The binding is recorded only if the runtime is not yet handled, and each binding gets a
    // single turn to emit.
    if (s.handled.count(e.runtime.get()) || (e.binding && !s.handledBindings.insert(e.binding).second))
        return;
    Particles::Runtime& runtime = *e.runtime;
    if (source) {
        // A handle that already names the source serves as a new one would.
        if (!d->sourceHandle || d->sourceHandle->object != source)
            d->sourceHandle = Resource::References::AcquireByObject(source);
        d->SetFlag(FlagByte::SourceBound, true);
        d->SetFlag(FlagByte::FollowSource, e.followSource != 0);
        d->SetFlag(FlagByte::SourceAttached, true);
    }
    Particles::EmitterSet::SyncCount(runtime, *d);
    // Leaves before the runtime is marked handled, so another binding with a visible source can
    // still step it.
    if (d->Flag(FlagByte::Paused) || p->state.hidden || (source && source->state.hidden))
        return;
    const std::uint8_t level = Particles::DistanceLevel(source ? source : p, e.world);
    if (s.laterGame) {
        d->effectiveRate = d->baseRate;
        // The rate follows the level but keeps a floor: with base 40, factor 0.25 and level 51, 40
        // * 51 / 255 = 8 is below 40 * 0.25 = 10, so 10 is used.
        if (d->flagsB & ScaledRateBit)
            d->effectiveRate = std::max(d->baseRate * d->minimumRateFactor,
                                        d->baseRate * static_cast<float>(level) / 255.0f);
    }
    const float frameTime = s.args.frameDelta;
    if (source) {
        const Resource::MeshRecord* mesh = Particles::MeshOfObject(source);
        if (!mesh)
            return;
        Particles::EmissionContext context;
        context.source = source;
        context.mesh = mesh;
        context.positions = Particles::EmissionPositions(mesh);
        // Cleared just for the EmitAll call and set again before any return, because the pruning
        // below reads it in the later games.
        d->SetFlag(FlagByte::SourceAttached, false);
        Particles::EmitAll(p, e.runtime, *d, context, std::fabs(frameTime));
        d->SetFlag(FlagByte::SourceAttached, true);
        if (!designated)
            return;
        // The designated entry of a system that follows its source steps over the skinned positions.
        static std::vector<float> skinned;
        // Emission above used the mesh's own positions; only stepping switches to the skinned
        // ones. The static buffer is kept between calls, so this code must not be entered twice at
        // once.
        if (e.followSource)
            context.positions = Particles::SkinnedEmissionPositions(source, mesh, skinned);
        // Stepping gets the frame time's magnitude and, separately, its signed value.
        Particles::StepSystem(p, e.runtime, *d, context, level,
                              {std::fabs(frameTime), s.args.stepSeconds, frameTime});
    } else if (d->Flag(FlagByte::Emitting)) {
        const float t = UnboundStepTime(p, s.args, s.rewinding);
        // A step time that is not finite leaves the system untouched for this pass, pruning
        // included.
        if (!std::isfinite(t))
            return;
        Particles::EmissionContext context = Particles::SourceContext(*d);
        static std::vector<float> skinned;
        if (d->Flag(FlagByte::SourceBound) && d->Flag(FlagByte::FollowSource))
            context.positions = Particles::SkinnedEmissionPositions(context.source, context.mesh, skinned);
        // Without a source the order is reversed: step first, then emit, so particles emitted now
        // are first stepped in the next pass.
        Particles::StepSystem(p, e.runtime, *d, context, level, {t, s.args.stepSeconds, frameTime});
        // Emitting is read again because StepSystem receives the definition as mutable. In the
        // first game a system marked SourceAttached does not emit here.
        if (d->Flag(FlagByte::Emitting) && (s.laterGame || !d->Flag(FlagByte::SourceAttached)))
            Particles::EmitAll(p, e.runtime, *d, context, t);
    } else {
        // A system that no longer emits is not stepped, but is still pruned below. TriggerEmission
        // sets this back to 0 when it adds an instance.
        p->effectFinished = 1;
    }
    // The same two conditions as in TriggerEmission, so both places prune by one rule.
    Particles::EmitterSet::RemoveFinished(runtime, s.laterGame || d->Flag(FlagByte::BudgetLimited),
                                          s.laterGame && d->Flag(FlagByte::SourceAttached));
    Particles::UpdateParticleAttachments(runtime, *d, frameTime, s.args.gameSeconds);
    s.handled.insert(e.runtime.get());
}

void UpdateParticleSystems(const EffectsPassArgs& args, const EffectsGathering& g,
                           std::pmr::memory_resource* pool, bool rewinding) {
    // This first loop must finish before any entry is stepped: a direct entry may come before the
    // bound one that overrules it.
    PassSet<const Particles::Runtime*> bound(pool);
    PassSet<const Modifier*> seen(pool);
    std::pmr::unordered_map<const Particles::Runtime*, std::size_t> designated(pool);
    for (std::size_t i = 0; i < g.particles.size(); ++i) {
        const EffectResourceSet& e = g.particles[i];
        if (!e.binding)
            continue;
        bound.insert(e.runtime.get());
        const GameObject* source = World::Objects::LiveGet(e.source);
        // Later matches overwrite earlier ones, so the last binding with a visible mesh source is
        // designated and the others have emitted by the time it steps. If every source is hidden,
        // none is designated and the system stands still.
        if (source && Particles::MeshOfObject(source) && !source->state.hidden &&
            seen.insert(e.binding).second)
            designated[e.runtime.get()] = i;
    }
    PassSet<const Particles::Runtime*> handled(pool);
    PassSet<const Modifier*> handledBindings(pool);
    SystemStep s{args, rewinding, Core::CurrentGame() != 0, handled, handledBindings};
    for (std::size_t i = 0; i < g.particles.size(); ++i) {
        const EffectResourceSet& e = g.particles[i];
        const auto at = designated.find(e.runtime.get());
        StepParticleEntry(s, e, at != designated.end() && at->second == i, bound.count(e.runtime.get()) != 0);
    }
}

} // namespace

void UpdateEffects(EffectsPassArgs& args) {
    UpdateEffects(args, &Core::ScratchPool());
}

void UpdateEffects(EffectsPassArgs& args, std::pmr::memory_resource* upstream) {
    if (args.done)
        return;
    // Set before the checks below, so a record they reject is not tried again either.
    args.done = 1;
    // Written as a negated comparison; the step must be finite and above zero, while the frame
    // time may be zero or negative.
    if (!Core::App().mainLoopRunning || !std::isfinite(args.stepSeconds) || !(args.stepSeconds > 0.0) ||
        !std::isfinite(args.frameDelta))
        return;
    std::pmr::monotonic_buffer_resource pool(FirstPoolBlock, upstream);
    {
        EffectsGathering g(&pool);
        for (const auto& owner : args.worlds.worlds)
            if (vur::ziz::WorldContainer* w = World::Containers::LiveGet(owner))
                GatherWorld(g, *w, &pool);

        const bool rewinding = RewindPlaysBack();
        const float globalTime = World::Components::KeyedCurve::GlobalTime();
        UpdateControllerSets(g, &pool, globalTime, rewinding);
        UpdateEffectArrays(g, &pool, globalTime, args.frameDelta, rewinding);
        // Runs after the controller and effect updates, which may have changed modifiers, and
        // before anything reads a binding. Entries without a binding stay. If all of a system's
        // bound entries go, its direct entry is no longer overruled and steps it as unbound.
        std::erase_if(g.particles, [](const EffectResourceSet& e) {
            if (!e.binding)
                return false;
            const Modifier* m = LiveBinding(e);
            return !m || (m->flags & PassSwitchedOff) != 0;
        });
        RefillSystemLists(args, g, &pool);
        // Triggers come before the particle systems, so an instance they add is already there when
        // its system is updated in this pass.
        UpdateModifierEntries(g.triggers, &pool, [&](Modifier& m, GameObject* o) {
            Particles::UpdatePeriodicTrigger(
                *World::Components::PayloadAs<World::Components::ParticleSourceController>(m), o,
                args.frameDelta, args.gameSeconds);
        });
        // The modifier may carry something other than a burst, so entries without one are passed
        // over.
        UpdateModifierEntries(g.bursts, &pool, [&](Modifier& m, GameObject* o) {
            if (World::Components::FxController* fx = BurstOrFade(m); fx && fx->c)
                Burst::Update(*fx->c, o, args.gameSeconds);
        });
        UpdateParticleSystems(args, g, &pool, rewinding);
    } // every entry and container goes before the pool
}

} // namespace Engine::FX
