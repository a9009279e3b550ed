// The kind-31 section, little-endian:
//
//   0  u32        ignored
//   4  5 x u32    model keys of the slots 0 to 4 (0 and 0xFFFFFFFF: empty)
//   24 i32        instance count n (below 1: none)
//   28 n x 76     instance records: 16 floats of transform, the classification word, the model slot and
//                 the enabled word (nonzero: enabled)
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/decode/ReaderUtilities.h"

#include <span>

namespace Engine::World::Components {
namespace {

using ModelInstances::Entry;
using ModelInstances::ModelSlotCount;
using ModelInstances::State;

constexpr std::size_t HeaderBytes = 28;
constexpr std::size_t RecordBytes = 76;

bool IsKey(std::uint32_t key) {
    return key != 0 && key != 0xFFFFFFFFu;
}

} // namespace

bool ReadModelInstancesSection(Modifier& modifier, const std::uint8_t*& cursor, const std::uint8_t* end,
                               std::vector<std::uint32_t>& keys) {
    auto* state = PayloadAs<State>(modifier);
    SectionCursor in(cursor, end);
    if (!state || !in.Has(HeaderBytes))
        return false;
    std::uint32_t ignored = 0;
    std::uint32_t modelKeys[ModelSlotCount] = {};
    std::int32_t count = 0;
    in.U32(ignored);
    for (std::uint32_t& key : modelKeys)
        in.U32(key);
    in.I32(count);
    const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    if (!in.HasItems(n, RecordBytes))
        return false;

    std::vector<Entry> instances(n);
    for (Entry& entry : instances) {
        Math::Transform::Value transform;
        ReadTransformRecord(
            transform, entry.flags,
            std::span<const std::uint8_t, TransformRecordBytes>(in.At(), TransformRecordBytes));
        entry.SetTransform(transform);
        in.Skip(TransformRecordBytes);
        std::uint32_t enabled = 0;
        in.I32(entry.modelSlot);
        in.U32(enabled);
        entry.enabled = enabled != 0 ? 1 : 0;
    }

    std::array<Resource::References::HandlePtr, ModelSlotCount> models;
    for (int i = 0; i < ModelSlotCount; ++i) {
        if (!IsKey(modelKeys[i]))
            continue;
        models[static_cast<std::size_t>(i)] = Resource::References::AcquireByKey(modelKeys[i]);
        if (!models[static_cast<std::size_t>(i)])
            return false; // the handles taken so far go with `models`
    }

    state->instances = std::move(instances);
    state->models = std::move(models);
    modifier.flags = ModifierActive;
    keys.insert(keys.end(), std::begin(modelKeys), std::end(modelKeys));
    cursor = in.At();
    return true;
}

} // namespace Engine::World::Components
