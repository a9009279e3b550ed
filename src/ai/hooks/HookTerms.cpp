/*
 * Shared lookups and 4-byte accessors for the hooks. A name key leads through the model's variable
 * set to a descriptor, and InstanceVariable turns that into a pointer into the instance's live
 * buffer once type, count and bounds agree. Callers then read or write through the Load and Store
 * functions.
 */
#include "ai/hooks/HookTerms.h"

#include "ai/code/LoadedResources.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Calls.h"
#include "ai/machine/ValueTypes.h"

#include <algorithm>
#include <cstring>

namespace Engine::AI::Hooks {

const VariableDescriptor* FirstVariableNamed(const Instance& instance, std::uint32_t key) {
    const VariableSet* set = instance.model ? instance.model->variableSet : nullptr;
    if (!set)
        return nullptr;
    // Names and descriptors are parallel lists; the shorter one bounds the search.
    const std::size_t count = std::min(set->descriptors.size(), set->nameIds.size());
    for (std::size_t i = 0; i < count; ++i)
        if (set->nameIds[i] == key)
            return &set->descriptors[i];
    return nullptr;
}

std::uint16_t TypeCodeOf(const Instance& instance, const VariableDescriptor& descriptor) {
    // Preparing a set overwrites the type codes with indexes, so a prepared model needs the
    // translation back before a comparison with IntCode and the like.
    return instance.model && instance.model->prepared ? TypeCode(descriptor.type) : descriptor.type;
}

std::uint8_t* InstanceVariable(Instance& instance, std::uint32_t key, std::uint16_t typeCode) {
    const VariableDescriptor* d = FirstVariableNamed(instance, key);
    // Comparing the whole count word rejects arrays and headers at once: 0x40000001 is one
    // element, but with a header word.
    if (!d || TypeCodeOf(instance, *d) != typeCode || d->countWord != 1)
        return nullptr;
    const std::uint64_t live = instance.liveVariables.size();
    // The size test comes first because live - 4 would wrap on a smaller buffer. With 16 bytes
    // live, the last offset accepted is 12.
    if (live < 4 || d->offset > live - 4)
        return nullptr;
    return instance.liveVariables.data() + d->offset;
}

std::uint8_t* InstanceVariableAt(Instance& instance, std::uint32_t key, std::uint16_t typeCode,
                                 std::uint32_t offset) {
    std::uint8_t* at = InstanceVariable(instance, key, typeCode);
    return at && at == instance.liveVariables.data() + offset ? at : nullptr;
}

bool ModelIs(const Instance* instance, std::uint32_t key) {
    return instance && IsResource(instance->model, key);
}

CallContext CurrentCall() {
    const FunctionDescriptor* call = InnermostCall();
    return call ? CallContext{call->functionId, true} : CallContext{};
}

// Copying the bytes avoids any demand on the alignment of the variable's address.
float LoadFloat(const std::uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

std::int32_t LoadInt(const std::uint8_t* at) {
    std::int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void StoreFloat(std::uint8_t* at, float value) {
    std::memcpy(at, &value, 4);
}

void StoreInt(std::uint8_t* at, std::int32_t value) {
    std::memcpy(at, &value, 4);
}

} // namespace Engine::AI::Hooks
