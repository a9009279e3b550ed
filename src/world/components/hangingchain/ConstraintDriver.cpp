// The two drivers that step hanging chains: the world update's pass over the objects that carry
// alternate-pass modifiers, and the per-object driver of activation and animation settling. The
// activation group remembers which controllers stepped, so each steps once per group.
#include "world/Containers.h"
#include "world/StepParameters.h"
#include "world/WorldContainer.h"
#include "world/components/Modifier.h"
#include "world/components/hangingchain/ChainPoints.h"

namespace Engine::World::Components::ConstraintDriver {
namespace {

constexpr std::uint32_t WorldMask = ModifierAlternatePass;
constexpr std::uint32_t ObjectMask = ModifierAlternatePass | ModifierActive;
constexpr std::uint32_t Blocked = ModifierHeld | ModifierSuspended;
constexpr std::uint32_t HasModifiersFlag = vur::ziz::ObjectFlags::Behaviour;

} // namespace

void StepModifier(ActivationGroup& group, vur::ziz::GameObject* object, Modifier* modifier,
                  std::uint32_t mask) {
    if (!Objects::LivePointer(object) || !object->state.active || !(object->flagWord & HasModifiersFlag))
        return;
    if (!modifier || modifier->kind != HangingChainKind || !modifier->payload)
        return;
    if (!(modifier->flags & mask) || (modifier->flags & Blocked))
        return;
    auto* controller = PayloadAs<ConstraintController>(*modifier);
    if (group.objects[Objects::TokenOf(object)].insert(controller).second)
        controller->Step(group);
}

void UpdateWorld(ActivationGroup& group, vur::ziz::WorldContainer& world) {
    std::vector<std::shared_ptr<vur::ziz::GameObject>> objects;
    objects.reserve(world.modifierListB.size());
    for (const vur::ziz::ObjectEntry& entry : world.modifierListB)
        if (entry.IsValid() && Objects::LivePointer(entry.object) && !entry.object->state.hidden)
            objects.push_back(Objects::SharedFromPointer(entry.object));
    for (const std::shared_ptr<vur::ziz::GameObject>& object : objects) {
        if (!Containers::IsLive(&world))
            return;
        // A chain's step can free modifiers of other objects; walk by index over the list as it now is.
        for (std::size_t i = 0; Objects::LivePointer(object.get()) && i < object->modifiers.size(); ++i)
            StepModifier(group, object.get(), object->modifiers[i], WorldMask);
    }
}

void Update(ActivationGroup& group, vur::ziz::GameObject* object) {
    if (!Objects::LivePointer(object))
        return;
    const std::shared_ptr<vur::ziz::GameObject> keep = Objects::SharedFromPointer(object);
    for (std::size_t i = 0; Objects::LivePointer(object) && i < object->modifiers.size(); ++i)
        StepModifier(group, object, object->modifiers[i], ObjectMask);
}

} // namespace Engine::World::Components::ConstraintDriver
