// The effects pass's render-effect step: every kind-28 modifier of the live objects of the pass's worlds
// steps its palette fade (with the owner's step time, 0 while the modifier is paused, backward while the
// time rewind plays back) or, in the first game, its dissolve; once per modifier. The paired object is
// the effect root the owner climbs to (the owner itself when it climbs to none).
#include "fx/render_effects/UpdatePass.h"

#include "core/AppState.h"
#include "core/StepPasses.h"
#include "fx/PassOwners.h"
#include "fx/effectsets/VisualElements.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <memory_resource>
#include <unordered_set>

namespace Engine::FX::RenderEffects {
namespace {

constexpr std::uint32_t SwitchedOff = 0x0F000000;
constexpr std::uint32_t Paused = 0x10000000;

void StepModifier(World::Components::Modifier& m, vur::ziz::GameObject* owner, float globalTime,
                  bool rewinding) {
    auto* fx = World::Components::PayloadAs<World::Components::FxController>(m);
    if (!fx || (m.flags & SwitchedOff))
        return;
    vur::ziz::GameObject* parent = EffectRoot(owner);
    if (fx->d) {
        const float dt =
            (m.flags & Paused) ? 0.0f : World::Components::KeyedCurve::TimeFor(owner, globalTime);
        PaletteFade::Step(*fx->d, owner, parent, dt, rewinding);
    } else if (Core::CurrentGame() == 0 && fx->a && fx->a->subKind == 0 && fx->a->dissolve &&
               !(m.flags & Paused)) {
        // The pass holds a share, so that a script or a copy dropping the modifier cannot free it mid-step.
        const std::shared_ptr<Dissolve::Controller> dissolve = fx->a->dissolve;
        Dissolve::Step(*dissolve, owner, parent, World::Components::KeyedCurve::TimeFor(owner, globalTime));
    }
}

} // namespace

void UpdatePass(const Core::EffectsPass& pass) {
    // From the memory the pass's world list uses (the world step's scratch arena).
    std::pmr::unordered_set<const World::Components::Modifier*> done(
        pass.worlds.worlds.get_allocator().resource());
    const bool rewinding = RewindPlaysBack();
    const float globalTime = World::Components::KeyedCurve::GlobalTime();
    ForEachPassOwner(pass, [&](vur::ziz::GameObject* owner) {
        for (std::size_t i = 0; i < owner->modifiers.size(); ++i) {
            World::Components::Modifier* m = owner->modifiers[i];
            if (!m || m->kind != 28 || !done.insert(m).second)
                continue;
            StepModifier(*m, owner, globalTime, rewinding);
            if (!World::Objects::LivePointer(owner))
                break;
        }
    });
}

} // namespace Engine::FX::RenderEffects
