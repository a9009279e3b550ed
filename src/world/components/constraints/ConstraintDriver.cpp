/*
 * Steps the controllers of hanging chains by walking the modifier lists of objects. UpdateWorld
 * and Update choose the objects and the flag mask, and both pass each modifier through
 * StepModifier, which holds the tests and records the controller in the group before stepping it.
 * A step can free objects and modifiers, so both walks hold shared pointers and check liveness
 * again before each index.
 */
#include "world/components/constraints/ConstraintDriver.h"

#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ChainPoints.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/frame/StepParameters.h"

#include <memory_resource>
#include <vector>

namespace Engine::World::Components {
namespace {

constexpr std::uint32_t WorldDriverMask = ModifierAlternatePass;
// StepModifier accepts a modifier that has at least one bit of the mask, so this driver also
// reaches active modifiers outside the alternate pass.
constexpr std::uint32_t ObjectDriverMask = ModifierAlternatePass | ModifierActive;
constexpr std::uint32_t DriverBlocked = ModifierHeld | ModifierSuspended;
constexpr std::uint32_t ChainOwnerCarriesModifiers = vur::ziz::ObjectFlags::Behaviour;

} // namespace

void ConstraintDriver::StepModifier(ActivationGroup& group, vur::ziz::GameObject* object, Modifier* modifier,
                                    std::uint32_t mask) {
    if (!Objects::LivePointer(object) || !object->state.active ||
        !(object->flagWord & ChainOwnerCarriesModifiers))
        return;
    if (!modifier || modifier->kind != HangingChainKind || !modifier->payload)
        return;
    if (!(modifier->flags & mask) || (modifier->flags & DriverBlocked))
        return;
    auto* controller = PayloadAs<ConstraintController>(*modifier);
    // insert reports false for a controller already recorded for this object. Recording it before
    // Step also stops a nested drive from stepping it again while it runs.
    if (group.objects[Objects::TokenOf(object)].insert(controller).second)
        controller->Step(group);
}

void ConstraintDriver::UpdateWorld(ActivationGroup& group, vur::ziz::WorldContainer& world) {
    // The objects are gathered before the first step, so changes to modifierListB during stepping
    // cannot disturb the walk.
    std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>> objects(group.objects.get_allocator().resource());
    objects.reserve(world.modifierListB.size());
    for (const vur::ziz::ObjectEntry& entry : world.modifierListB)
        if (entry.IsValid() && Objects::LivePointer(entry.object) && !entry.object->state.hidden)
            objects.push_back(Objects::SharedFromPointer(entry.object));
    for (const std::shared_ptr<vur::ziz::GameObject>& object : objects) {
        if (!Containers::IsLive(&world))
            return;
        // A chain's step can free modifiers of other objects; walk by index over the list as it now is.
        for (std::size_t i = 0; Objects::LivePointer(object.get()) && i < object->modifiers.size(); ++i)
            StepModifier(group, object.get(), object->modifiers[i], WorldDriverMask);
    }
}

bool ConstraintDriver::Update(ActivationGroup& group, vur::ziz::GameObject* object) {
    // Only objects that carry modifiers step chains (StepModifier); the flag test spares the others the
    // registry probe.
    if (!object || !(object->flagWord & ChainOwnerCarriesModifiers) || !Objects::LivePointer(object) ||
        object->modifiers.empty())
        return false;
    // Keeps the object's memory valid for the loop even if a step removes it from the live
    // objects.
    const std::shared_ptr<vur::ziz::GameObject> keep = Objects::SharedFromPointer(object);
    for (std::size_t i = 0; Objects::LivePointer(object) && i < object->modifiers.size(); ++i)
        StepModifier(group, object, object->modifiers[i], ObjectDriverMask);
    return true;
}

} // namespace Engine::World::Components
