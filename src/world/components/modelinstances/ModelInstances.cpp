/*
 * Stores, copies and blends instance lists, and finds them again for scripts, renderers and
 * history. Scripts reach a State through CurrentState and StateOf, renderers recheck a weak
 * Identity with ResolveInstanceHandle, and CaptureSnapshot records the entries that Blend can
 * later mix back in. Entries are addressed by index, so resizing the list can leave an Identity
 * without its instance.
 */
#include "world/components/modelinstances/ModelInstances.h"

#include "ai/machine/Registers.h"
#include "core/math/Quaternion.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cstring>

namespace Engine::World::ModelInstances {

Math::Transform::Value Entry::Transform() const {
    Math::Transform::Value value;
    std::memcpy(value.m, transform, sizeof transform);
    return value;
}

// Copies the sixteen floats only; the classification flags are separate and the caller must set
// them.
void Entry::SetTransform(const Math::Transform::Value& value) {
    std::memcpy(transform, value.m, sizeof transform);
}

void State::Resize(std::size_t count) {
    instances.resize(count, Entry{});
}

std::vector<Entry> State::CopyEntries() const {
    return instances;
}

std::shared_ptr<State> State::CopyForSpawn(int game) const {
    auto copy = std::make_shared<State>();
    copy->models = models;
    // In the first game the zeroed entries are also disabled, so the spawned copy shows nothing
    // until its instances are enabled.
    if (game == 0)
        copy->instances.assign(instances.size(), Entry{});
    else
        copy->instances = instances;
    return copy;
}

void State::Blend(const std::vector<Entry>& from, const std::vector<Entry>* to, float w) {
    Resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        const Entry& a = from[i];
        const Entry* b = to && i < to->size() ? &(*to)[i] : nullptr;
        Entry& out = instances[i];
        out.enabled = a.enabled;
        out.modelSlot = a.modelSlot;
        const Math::Transform::Value av = a.Transform();
        Math::Transform::Value value = av;
        if (b)
            Math::SlerpRotation(value, av, b->Transform(), w);
        for (int k = 0; k < 3; ++k) {
            const float target = b ? b->transform[3][k] : 0.0f;
            // With 4 in `from`, 8 in `to` and w = 0.25 the result is 5; with no `to` entry it is
            // 3.
            value.m[3][k] = a.transform[3][k] + (target - a.transform[3][k]) * w;
        }
        // Resets the fourth column after the slerp, in keeping with the scale flag cleared below.
        value.m[0][3] = value.m[1][3] = value.m[2][3] = 0.0f;
        value.m[3][3] = 1.0f;
        out.SetTransform(value);
        out.flags.hasTranslation = a.flags.hasTranslation;
        out.flags.hasRotation = 1;
        out.flags.hasScale = 0;
    }
}

vur::ziz::GameObject* State::Model(std::int32_t slot) const {
    if (slot < 0 || slot >= ModelSlotCount)
        return nullptr;
    const Resource::References::HandlePtr& handle = models[static_cast<std::size_t>(slot)];
    return handle ? static_cast<vur::ziz::GameObject*>(handle->object) : nullptr;
}

bool ResolveInstanceHandle(const Identity& identity, const vur::ziz::GameObject* model) {
    const std::shared_ptr<State> state = identity.state.lock();
    if (!state || identity.index >= state->instances.size())
        return false;
    const Entry& entry = state->instances[identity.index];
    if (!entry.enabled || entry.modelSlot != identity.modelSlot)
        return false;
    // Needed before indexing the models: a script can store a slot of 5 or more, and an identity
    // with the same number would pass the test above.
    if (identity.modelSlot < 0 || identity.modelSlot >= ModelSlotCount)
        return false;
    const Resource::References::HandlePtr& handle =
        state->models[static_cast<std::size_t>(identity.modelSlot)];
    return handle && handle->object == model;
}

std::shared_ptr<State> StateOf(const vur::ziz::GameObject& object) {
    // Modifiers of this kind without a payload are passed over and the search goes on.
    for (const Components::Modifier* m : object.modifiers)
        if (m && m->kind == Kind && m->payload)
            return std::static_pointer_cast<State>(m->payload);
    return nullptr;
}

std::shared_ptr<State> CurrentState() {
    // Read before the registers are reset. The reset happens even when null is returned, so a
    // selection serves one call only.
    vur::ziz::GameObject* object = AI::Regs.selectedObject;
    AI::Regs.worldB = AI::Regs.worldA;
    AI::Regs.selectedObject = AI::Regs.currentObject;
    if (!Objects::IsLive(object) || !object->animation.aiEnabled)
        return nullptr;
    return StateOf(*object);
}

bool CaptureSnapshot(const vur::ziz::GameObject& object, std::shared_ptr<void>& slot) {
    const std::shared_ptr<State> state = StateOf(object);
    if (!state)
        return false;
    // A snapshot that another history entry shares keeps its list; the slot gets a new one then.
    auto* snapshot = static_cast<Snapshot*>(slot.get());
    // A snapshot owned by this slot alone is overwritten in place, which saves an allocation.
    if (!snapshot || slot.use_count() > 1) {
        auto made = std::make_shared<Snapshot>();
        snapshot = made.get();
        slot = std::move(made);
    }
    snapshot->entries = state->CopyEntries();
    return true;
}

} // namespace Engine::World::ModelInstances
