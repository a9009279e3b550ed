// The effects pass's controller-set step: every kind-47 controller of the live objects of the pass's
// worlds plays one step (once, however many modifiers share it), with the owner's step time and, while the
// time rewind plays back, backward.
#include "core/StepPasses.h"
#include "fx/PassOwners.h"
#include "fx/effectsets/Controller.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <memory_resource>
#include <unordered_set>

namespace Engine::FX::EffectSets {
namespace {

constexpr std::uint32_t SwitchedOff = 0x2000000 | 0x10000000;
constexpr std::uint32_t Active = 0x1000000;

} // namespace

void UpdatePass(const Core::EffectsPass& pass) {
    // From the memory the pass's world list uses (the world step's scratch arena).
    std::pmr::unordered_set<const Controller*> done(pass.worlds.worlds.get_allocator().resource());
    const bool rewinding = RewindPlaysBack();
    const float globalTime = World::Components::KeyedCurve::GlobalTime();
    ForEachPassOwner(pass, [&](vur::ziz::GameObject* owner) {
        for (std::size_t i = 0; i < owner->modifiers.size(); ++i) {
            World::Components::Modifier* m = owner->modifiers[i];
            if (!m || m->kind != ControllerKind || !m->payload || !(m->flags & Active) ||
                (m->flags & SwitchedOff))
                continue;
            const std::shared_ptr<Controller> controller = std::static_pointer_cast<Controller>(m->payload);
            if (!done.insert(controller.get()).second)
                continue;
            controller->Update(owner, World::Components::KeyedCurve::TimeFor(owner, globalTime), rewinding);
            if (!World::Objects::LivePointer(owner))
                break;
        }
    });
}

} // namespace Engine::FX::EffectSets
