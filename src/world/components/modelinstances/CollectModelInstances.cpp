/*
 * Sorts an object's model instances into one draw list per model slot. CollectModelInstances
 * rejects unsuitable objects, finds the models to show, then files instance indices under them,
 * and IdentityOf turns a list position into a reference that ResolveInstanceHandle can check
 * later. The lists hold indices into the shared State, so they match it only until its list is
 * changed.
 */
#include "world/components/modelinstances/CollectModelInstances.h"

#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::World {
namespace {

using Components::Modifier;

// Only the first match counts: if it is inactive, a later one is not tried.
const Modifier* FirstModelInstanceModifier(const vur::ziz::GameObject& object) {
    for (const Modifier* m : object.modifiers)
        if (m && m->kind == ModelInstances::Kind)
            return m;
    return nullptr;
}

bool Shown(const vur::ziz::GameObject* model) {
    return Objects::IsLive(model) && !model->state.hidden && !model->state.removed;
}

} // namespace

// `i` is a position in the slot's list, not a script index: for a list {2, 5}, i = 1 gives index
// 5. Neither argument is range-checked.
ModelInstances::Identity DrawnModelInstances::IdentityOf(int slot, std::size_t i) const {
    return {state, slots[static_cast<std::size_t>(slot)].instances[i], slot};
}

DrawnModelInstances CollectModelInstances(const vur::ziz::GameObject& object) {
    DrawnModelInstances drawn;
    if (Core::CurrentGame() != 0 || !object.animation.aiEnabled ||
        !(object.flagWord & vur::ziz::ObjectFlags::Behaviour))
        return drawn;
    const Modifier* m = FirstModelInstanceModifier(object);
    if (!m || !m->payload || !(m->flags & Components::ModifierActive) ||
        (m->flags & (Components::ModifierSuspended | Components::ModifierHeld)))
        return drawn;
    // The cast is unchecked and relies on the kind test above.
    auto state = std::static_pointer_cast<ModelInstances::State>(m->payload);
    if (state->instances.empty())
        return drawn;
    // Models come first, because the next loop drops instances whose slot has none.
    for (int s = 0; s < ModelInstances::ModelSlotCount; ++s) {
        vur::ziz::GameObject* model = state->Model(s);
        if (Shown(model))
            drawn.slots[static_cast<std::size_t>(s)].model = model;
    }
    for (std::size_t i = 0; i < state->instances.size(); ++i) {
        const ModelInstances::Entry& entry = state->instances[i];
        if (!entry.enabled || entry.modelSlot < 0 || entry.modelSlot >= ModelInstances::ModelSlotCount)
            continue;
        DrawnModelInstances::Slot& slot = drawn.slots[static_cast<std::size_t>(entry.modelSlot)];
        if (slot.model)
            slot.instances.push_back(i);
    }
    drawn.state = std::move(state);
    return drawn;
}

} // namespace Engine::World
