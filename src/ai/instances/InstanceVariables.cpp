/*
 * Keeps two byte buffers per instance: stored defaults, which are the model's values with the
 * instance's own merged over them, and live variables, which start zeroed and are filled one
 * variable at a time. Set-up runs the merge, which prepares the own set, copies matching elements
 * and may pack the result. Packing and unpacking share one work area, so a span returned from it
 * must be used up before either runs again.
 */
#include "ai/instances/InstanceVariables.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/ValueTypes.h"
#include "ai/machine/VmHooks.h"
#include "archive/Lzo1x.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Engine::AI {
namespace {

struct WorkArea {
    // Room for the complete packed stream of ScratchBytes bytes; no more than ScratchBytes are ever used.
    std::uint8_t bytes[vur::Archive::Lzo1xCompressBound(ScratchBytes)];
    vur::Archive::Lzo1xDictionary dictionary;
};

WorkArea& Work() {
    // Allocated on the first call and kept from then on; all callers share it, so two packings or
    // unpackings must not overlap.
    static const auto area = std::make_unique<WorkArea>();
    return *area;
}

bool IsReferenceCode(std::uint16_t code) {
    return code == 39 || code == 40 || code == 42 || code == 43 || code == 47;
}

std::uint32_t SizeOfType(std::uint16_t index) {
    return TypeSize(index);
}

} // namespace

void PrepareVariableSet(VariableSet& set) {
    if (set.values.empty())
        return;
    for (VariableDescriptor& d : set.descriptors) {
        // Tests the type code, so it has to come before the code is replaced by its index below; a
        // second pass over the same set would take indexes for codes.
        if (IsReferenceCode(d.type)) {
            const std::uint64_t first = static_cast<std::uint64_t>(d.offset) + d.HeaderBytes();
            // Stops at the first element that would run past the values. With offset 8, a 4-byte
            // header, three elements and 22 bytes of values, those at 12 and 16 are resolved and
            // the one at 20 is not, since 24 > 22.
            for (std::uint64_t i = 0; i < d.Count() && first + 4 * i + 4 <= set.values.size(); ++i) {
                std::uint8_t* at = set.values.data() + first + 4 * i;
                std::uint32_t value;
                std::memcpy(&value, at, 4);
                value = ResolveReferenceValue(d.type, value);
                std::memcpy(at, &value, 4);
            }
        }
        d.type = IdMapEntry(d.type);
    }
}

void SetUpInstanceVariables(Instance& instance) {
    Model* model = instance.model;
    if (!instance.liveVariables.empty() || !model)
        return;
    ++model->useCount;
    instance.storedDefaults.clear();
    instance.liveVariables.clear();
    instance.defaultsPacked = 0;
    const VariableSet* set = model->variableSet;
    if (set && !set->values.empty()) {
        instance.storedDefaults.assign(set->values.size(), 0);
        instance.liveVariables.assign(set->values.size(), 0);
    }
    if (instance.ownVariables) {
        MergeOwnVariables(instance);
        VariableSet* own = instance.ownVariables;
        instance.ownVariables = nullptr;
        if (instance.loader)
            ReleaseVariableSet(*instance.loader, own);
    } else if (set) {
        // Without own variables the copy stays plain at any size; only the merge packs.
        instance.storedDefaults = set->values;
    }
}

void MergeOwnVariables(Instance& instance) {
    const Model* model = instance.model;
    VariableSet* own = instance.ownVariables;
    const VariableSet* base = model ? model->variableSet : nullptr;
    if (!base || !own)
        return;
    // Starts from all of the model's values, so a variable without a usable match keeps the
    // model's default.
    instance.storedDefaults = base->values;
    instance.defaultsPacked = 0;
    PrepareVariableSet(*own);

    std::vector<std::uint8_t>& defaults = instance.storedDefaults;
    std::size_t matched = 0;
    for (std::size_t m = 0; m < base->descriptors.size() && matched < own->descriptors.size(); ++m) {
        const VariableDescriptor& md = base->descriptors[m];
        const std::uint32_t name = m < base->nameIds.size() ? base->nameIds[m] : 0;
        const auto found = std::find(own->nameIds.begin(), own->nameIds.end(), name);
        if (found == own->nameIds.end())
            continue;
        ++matched;
        const VariableDescriptor& od =
            own->descriptors[static_cast<std::size_t>(found - own->nameIds.begin())];
        // An unprepared model still holds type codes, and the size lookup needs an index.
        const std::uint16_t type = model->prepared ? md.type : IdMapEntry(md.type);
        // Differing count words limit the copy to the smaller count: with 10 elements in the model
        // and 4 in the instance, 4 are copied and the model's last 6 stay.
        const std::uint32_t count =
            md.countWord == od.countWord ? md.Count() : std::min(md.Count(), od.Count());
        const std::uint64_t bytes = static_cast<std::uint64_t>(SizeOfType(type)) * count;
        const std::uint64_t from =
            (own->values.size() < od.offset ? 0 : static_cast<std::uint64_t>(od.offset)) + md.HeaderBytes();
        // Both sides skip a header of the model's size, so only elements are copied and the header
        // words in the defaults stay the model's.
        const std::uint64_t to = static_cast<std::uint64_t>(md.offset) + md.HeaderBytes();
        if (bytes == 0 || from + bytes > own->values.size() || to + bytes > defaults.size())
            continue;
        std::memcpy(defaults.data() + to, own->values.data() + from, static_cast<std::size_t>(bytes));
    }

    if (base->values.size() > PackThreshold) {
        std::vector<std::uint8_t> packed;
        // When packing fails, the merged bytes stay plain and the flag stays 0.
        if (PackDefaults(defaults, packed)) {
            defaults = std::move(packed);
            instance.defaultsPacked = 1;
        }
    }
}

bool PackDefaults(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& packed) {
    if (plain.size() > ScratchBytes)
        return false;
    WorkArea& work = Work();
    const std::size_t length =
        vur::Archive::Lzo1xCompressStream(plain.data(), plain.size(), work.bytes, work.dictionary);
    if (length > ScratchBytes)
        return false;
    packed.resize(4 + length);
    const auto word = static_cast<std::uint32_t>(length);
    std::memcpy(packed.data(), &word, 4);
    std::memcpy(packed.data() + 4, work.bytes, length);
    return true;
}

std::span<const std::uint8_t> UnpackDefaults(std::span<const std::uint8_t> packed, std::size_t size) {
    if (packed.size() < 4 || size > ScratchBytes)
        return {};
    std::uint32_t length;
    std::memcpy(&length, packed.data(), 4);
    // The size check above keeps this subtraction from wrapping.
    if (length > packed.size() - 4)
        return {};
    WorkArea& work = Work();
    const vur::Archive::Lzo1xResult result =
        vur::Archive::Lzo1xDecompress(packed.data() + 4, length, work.bytes, ScratchBytes);
    if (!result.ok || result.length != size)
        return {};
    return {work.bytes, size};
}

std::span<const std::uint8_t> ReadStoredDefaults(const Instance& instance) {
    const VariableSet* set = instance.model ? instance.model->variableSet : nullptr;
    const std::span<const std::uint8_t> modelDefaults =
        set ? std::span<const std::uint8_t>(set->values) : std::span<const std::uint8_t>();
    if (instance.storedDefaults.empty())
        return modelDefaults;
    if (!instance.defaultsPacked)
        return instance.storedDefaults;
    // The packed bytes began as a copy of the model's values, so that buffer's size is the one to
    // expect.
    const std::span<const std::uint8_t> unpacked =
        UnpackDefaults(instance.storedDefaults, modelDefaults.size());
    // A form that fails to unpack gives the model's values, without the instance's own.
    return unpacked.empty() ? modelDefaults : unpacked;
}

void CopyVariable(const VariableDescriptor& d, std::span<const std::uint8_t> defaults,
                  std::vector<std::uint8_t>& live) {
    // Takes the type as an index, so the descriptor must already be prepared. With offset 16, a
    // 4-byte header and three 4-byte elements, 16 bytes are copied and end is 32.
    const std::uint64_t bytes = d.HeaderBytes() + static_cast<std::uint64_t>(SizeOfType(d.type)) * d.Count();
    const std::uint64_t end = static_cast<std::uint64_t>(d.offset) + bytes;
    if (bytes == 0 || end > defaults.size() || end > live.size())
        return;
    std::memcpy(live.data() + d.offset, defaults.data() + d.offset, static_cast<std::size_t>(bytes));
}

} // namespace Engine::AI
