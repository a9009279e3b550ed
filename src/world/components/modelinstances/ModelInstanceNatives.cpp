/*
 * Lets scripts resize, edit and query the instance list of the selected object. Each function pops
 * its arguments from the last to the first, then calls CurrentState, looks up the entry or model
 * and returns the following node. Arguments are popped and the selection is reset even when
 * nothing can be done, and the queries push a value in every case, so the stack stays balanced.
 * The table at the end ties the function numbers to the handlers.
 */
#include "world/components/modelinstances/ModelInstanceNatives.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "core/Log.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/ObjectRegistry.h"

#include <cstring>

namespace Engine::World::ModelInstances {
namespace {

using namespace AI::StackOps;

constexpr std::uint16_t ObjectValueCode = 40;

// The instance at a script index; null for a negative index or one past the end.
Entry* At(State* state, std::int32_t index) {
    if (!state || index < 0 || static_cast<std::size_t>(index) >= state->instances.size())
        return nullptr;
    return &state->instances[static_cast<std::size_t>(index)];
}

// A vector argument: the three floats of its slot.
void TakeVector(float out[3]) {
    std::memcpy(out, Take().slot, 3 * sizeof(float));
}

} // namespace

AI::Node* ResizeInstances(AI::Node* node) {
    const std::int32_t count = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    if (!state)
        return node + 1;
    // An excessive count is refused outright rather than cut to the maximum, so the existing
    // entries survive.
    if (count > MaxInstanceCount) {
        Log::WarnFormatted("Model instances: refused a list of %d instances (at most %d); the list keeps %zu",
                           count, MaxInstanceCount, state->instances.size());
        return node + 1;
    }
    // A negative count must become 0 before the cast, which would otherwise turn it into a huge
    // size.
    state->Resize(static_cast<std::size_t>(count > 0 ? count : 0));
    return node + 1;
}

AI::Node* PlaceInstance(AI::Node* node) {
    float axes[3][3];
    float position[3];
    // The last argument is on top, so the axes come off as z, y, x and land in rows 2, 1, 0.
    TakeVector(axes[2]);
    TakeVector(axes[1]);
    TakeVector(axes[0]);
    TakeVector(position);
    const std::int32_t index = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    if (Entry* entry = At(state.get(), index)) {
        for (int row = 0; row < 3; ++row) {
            std::memcpy(entry->transform[row], axes[row], sizeof axes[row]);
            // The fourth element of an axis row is its scale; 1 agrees with the cleared scale
            // flag.
            entry->transform[row][3] = 1.0f;
        }
        std::memcpy(entry->transform[3], position, sizeof position);
        entry->transform[3][3] = 1.0f;
        entry->flags.hasTranslation = 1;
        entry->flags.hasRotation = 1;
        entry->flags.hasScale = 0;
    }
    return node + 1;
}

AI::Node* SetInstanceModelSlot(AI::Node* node) {
    const std::int32_t slot = AI::TakeInt();
    const std::int32_t index = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    // Only negative slots are refused. A slot of 5 or more is stored and read back as given, but
    // CollectModelInstances then skips the instance.
    if (Entry* entry = At(state.get(), index); entry && slot >= 0)
        entry->modelSlot = slot;
    return node + 1;
}

AI::Node* SetInstanceEnabled(AI::Node* node) {
    // Any nonzero word counts as true and is stored as 1.
    const std::uint32_t enabled = ReadWord(Take().slot);
    const std::int32_t index = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    if (Entry* entry = At(state.get(), index))
        entry->enabled = enabled != 0 ? 1 : 0;
    return node + 1;
}

AI::Node* InstanceModelSlot(AI::Node* node) {
    const std::int32_t index = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    const Entry* entry = At(state.get(), index);
    // A missing instance also gives 0, so a script cannot tell it from one that uses slot 0.
    AI::PushInt(entry ? entry->modelSlot : 0);
    return node + 1;
}

AI::Node* InstanceEnabled(AI::Node* node) {
    const std::int32_t index = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    const Entry* entry = At(state.get(), index);
    PushWord(AI::Regs.boolType, entry && entry->enabled ? 1u : 0u);
    return node + 1;
}

AI::Node* ModelObjectToken(AI::Node* node) {
    const std::int32_t slot = AI::TakeInt();
    const std::shared_ptr<State> state = CurrentState();
    // Model does the range check, so any slot number may be passed; no model gives token 0.
    const vur::ziz::GameObject* model = state ? state->Model(slot) : nullptr;
    PushWord(AI::IdMapEntry(ObjectValueCode), model ? Objects::TokenOf(model) : 0u);
    return node + 1;
}

namespace {

using AI::Natives::AllGames;
constexpr AI::Natives::NativeRow ModelInstanceTable[] = {
    {15746, AllGames, ResizeInstances},      {15747, AllGames, PlaceInstance},
    {15748, AllGames, SetInstanceModelSlot}, {15749, AllGames, SetInstanceEnabled},
    {15758, AllGames, InstanceModelSlot},    {15759, AllGames, InstanceEnabled},
    {15760, AllGames, ModelObjectToken},
};

} // namespace

AI::Natives::NativeRows Rows() {
    return ModelInstanceTable;
}

} // namespace Engine::World::ModelInstances
