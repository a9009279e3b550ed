// The effects pass's gathering: which objects of a world carry effect state, and the entries they give.
// An object is visited once per world (the gathering's visited index); a group's children are gathered
// with it, and so is the template object of a particle system whose particles carry their own effects.
#include "core/AppState.h"
#include "fx/ObjectIndex.h"
#include "fx/Particles.h"
#include "fx/effectsets/Controller.h"
#include "fx/particles/Emit.h"
#include "fx/particles/PassObjects.h"
#include "fx/particles/UpdateEffects.h"
#include "render/ObjectVisual.h"
#include "render/nodes/RenderManagerNode.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::FX {
namespace {

using vur::ziz::GameObject;
using World::Components::Modifier;

// Covers ModifierActive (0x1000000) too, so a modifier with that bit gives no burst or effect
// array, whereas a periodic trigger needs it.
constexpr std::uint32_t GatherSwitchedOff = 0x0F000000;
constexpr std::uint32_t BindingSwitchedOff = 0x0D000000;
constexpr std::uint32_t ModifierActive = 0x1000000;
constexpr std::uint32_t ModifierDisabled = 0x2000000;
constexpr std::uint32_t ControllerSwitchedOff = 0x2000000 | 0x10000000;
// Either of its two bits is enough, as GatherControllerSets tests the mask for a nonzero overlap.
constexpr std::uint32_t ChildControllerMask = 0x9000000;
// The same primary bit that turns on extraRotation in the step flags.
constexpr std::uint32_t TemplateEffectsBit = 1u << 28;

bool HasLiveParticle(const Particles::Runtime& runtime) {
    return std::any_of(runtime.instances.begin(), runtime.instances.end(),
                       [](const std::unique_ptr<Particles::Instance>& i) { return i && i->slots.count > 0; });
}

// Whether a modifier gives the pass something to do for its object.
bool RelevantModifier(const Modifier& m) {
    if (!m.payload)
        return false;
    if (m.kind == PeriodicTriggerKind || m.kind == BindingKind)
        return true;
    // These are the tests GatherModifierEffects makes; the two must stay in line, or an object
    // could be turned away before its entries are made.
    if (const auto* fx = BurstOrFade(m))
        return fx->c || fx->d || (Core::CurrentGame() == 0 && fx->a && fx->a->subKind == 0);
    return false;
}

} // namespace

// Drops the four shared references; binding and world keep their values.
void EffectResourceSet::Release() {
    particleObject.reset();
    runtime.reset();
    source.reset();
    bindingOwner.reset();
}

void GatherObjectEffects(EffectsGathering& g, GameObject* object, bool force, GameObject* parent) {
    GameObject* o = World::Objects::LivePointer(object);
    if (!o || (!force && PassInactive(*o)))
        return;
    const bool group = IsGroupWithChildren(*o) && !(o->flagWord & vur::ziz::ObjectFlags::Visual);
    const bool relevant = std::any_of(o->modifiers.begin(), o->modifiers.end(),
                                      [](const Modifier* m) { return m && RelevantModifier(*m); });
    // Turned away before the visited insert, so objects with nothing to gather do not take up the
    // index.
    if (!group && !relevant && !Particles::DefinitionOf(o))
        return;
    // The insert comes before the descent into children, so an object reached twice, or a cycle of
    // groups, is gathered once.
    if (!g.visited->Insert(o, 0).second)
        return;
    GatherParticleSystem(g, o, nullptr, 0, nullptr, nullptr);
    GatherModifierEffects(g, o, force, parent);
    if (Particles::Definition* d = Particles::DefinitionOf(o);
        d && d->Flag(Particles::FlagByte::Emitting) && (d->flagsA & TemplateEffectsBit)) {
        // The template's effects matter only while particles exist to carry them.
        // GatherModifierEffects does not consult the visited index, so several systems that share
        // one template each add its entries.
        const std::shared_ptr<Particles::Runtime> runtime = Particles::GetRuntime(o);
        if (runtime && HasLiveParticle(*runtime))
            GatherModifierEffects(g, d->templateObject, true, parent);
    }
    // Children are forced, so an inactive child of a gathered group is still taken, and o becomes
    // the parent stored with their effect arrays.
    if (group)
        for (std::size_t i = 0; i < o->animation.partList.parts.size(); ++i)
            GatherObjectEffects(g, o->animation.partList.parts[i], true, o);
    if (!CarriesModifiers(*o))
        return;
    for (std::size_t i = 0; i < o->modifiers.size(); ++i) {
        Modifier* m = o->modifiers[i];
        if (!m || !m->payload)
            continue;
        if (m->kind == PeriodicTriggerKind && (m->flags & ModifierActive) && !(m->flags & ModifierDisabled))
            g.triggers.push_back({World::Objects::SharedFromPointer(o), m, g.world});
        if (m->kind == BindingKind && !(m->flags & BindingSwitchedOff)) {
            const auto* binding =
                static_cast<const World::Components::MeshParticleController*>(m->payload.get());
            // The particle object comes from the modifier's resourceSlot, and o serves as both
            // source and binding owner. GatherParticleSystem has no visited test, so two bindings
            // to one system give two entries.
            GatherParticleSystem(g, static_cast<GameObject*>(m->resourceSlot), o,
                                 static_cast<std::uint8_t>(binding->optionBits & 1), m, o);
        }
    }
}

void GatherParticleSystem(EffectsGathering& g, GameObject* object, GameObject* source,
                          std::uint8_t followSource, Modifier* binding, GameObject* bindingOwner) {
    GameObject* p = World::Objects::LivePointer(object);
    if (!p || !Particles::DefinitionOf(p))
        return;
    // A system may be gathered before anything has given it a runtime; it is made here, so the
    // entry can hold one.
    if (!p->visual->emitterSet)
        p->visual->emitterSet = Particles::MakeRuntime();
    std::shared_ptr<Particles::Runtime> runtime = Particles::GetRuntime(p);
    if (!runtime)
        return;
    EffectResourceSet entry;
    entry.particleObject = World::Objects::SharedFromPointer(p);
    entry.runtime = std::move(runtime);
    // A source that is no longer live stays empty in the entry, which is still pushed.
    if (World::Objects::LivePointer(source))
        entry.source = World::Objects::SharedFromPointer(source);
    entry.followSource = followSource;
    entry.binding = binding;
    if (bindingOwner)
        entry.bindingOwner = World::Objects::SharedFromPointer(bindingOwner);
    entry.world = g.world;
    g.particles.push_back(std::move(entry));
}

void GatherModifierEffects(EffectsGathering& g, GameObject* object, bool force, GameObject* parent) {
    GameObject* o = World::Objects::LivePointer(object);
    // An object needs a visual with a mesh here, so a plain group passes through without entries
    // even when forced.
    if (!o || (PassInactive(*o) && !force) || !CarriesModifiers(*o) ||
        !(o->flagWord & vur::ziz::ObjectFlags::Visual) || !Particles::MeshOfObject(o))
        return;
    const bool firstGame = Core::CurrentGame() == 0;
    for (std::size_t i = 0; i < o->modifiers.size(); ++i) {
        Modifier* m = o->modifiers[i];
        const World::Components::FxController* fx = m ? BurstOrFade(*m) : nullptr;
        if (!fx || (m->flags & GatherSwitchedOff))
            continue;
        // The two tests are independent, so one modifier can give both a burst entry and an effect
        // array entry.
        if (fx->c)
            g.bursts.push_back({World::Objects::SharedFromPointer(o), m, g.world});
        if (fx->d || (firstGame && fx->a && fx->a->subKind == 0))
            g.effectArrays.push_back({World::Objects::SharedFromPointer(o), m,
                                      World::Objects::SharedFromPointer(parent ? parent : o), g.world});
    }
}

void GatherControllerSets(EffectsGathering& g, GameObject* object, vur::ziz::WorldContainer* world,
                          std::uint32_t mask) {
    GameObject* o = World::Objects::LivePointer(object);
    if (!o || !CarriesModifiers(*o))
        return;
    for (std::size_t i = 0; i < o->modifiers.size(); ++i) {
        const Modifier* m = o->modifiers[i];
        // The kind test also guards the static cast below, which does no check of its own. One bit
        // shared with the mask is enough, while either switched-off bit rules the modifier out.
        if (!m || m->kind != EffectSets::ControllerKind || !m->payload || !(m->flags & mask) ||
            (m->flags & ControllerSwitchedOff))
            continue;
        g.controllerSets.push_back({World::Objects::SharedFromPointer(o),
                                    std::static_pointer_cast<EffectSets::Controller>(m->payload), world});
    }
}

void GatherChildControllerSets(EffectsGathering& g, GameObject* object, vur::ziz::WorldContainer* world) {
    GameObject* o = World::Objects::LivePointer(object);
    if (!o || PassInactive(*o) || !o->visual || !(o->flagWord & vur::ziz::ObjectFlags::Animated))
        return;
    // Goes one level deep: the parts of a part are not visited.
    for (std::size_t i = 0; i < o->animation.partList.parts.size(); ++i)
        GatherControllerSets(g, o->animation.partList.parts[i], world, ChildControllerMask);
}

void GatherNodeObjects(EffectsGathering& g,
                       const std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>& list) {
    // Objects shown by nodes are forced, so PassInactive does not hold them back.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->ShowsItsObject())
            GatherObjectEffects(g, list[i]->objectCopy.target, true, nullptr);
}

} // namespace Engine::FX
