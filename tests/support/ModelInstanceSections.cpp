/*
 * Writes a zero word, the model keys, the count and the records in that order, so the first record
 * starts at byte 28.
 */
#include "support/ModelInstanceSections.h"

#include "support/ByteWriter.h"
#include "support/PendulumSections.h"

namespace Karnwick::Testing::ModifierSections {

std::vector<std::uint8_t> ModelInstances(const std::array<std::uint32_t, 5>& modelKeys,
                                         const std::vector<InstanceRecord>& records,
                                         std::optional<std::int32_t> count) {
    ByteWriter out;
    out.U32(0);
    for (std::uint32_t key : modelKeys)
        out.U32(key);
    // A given count changes only this word: -1 with two records still writes both.
    out.I32(count.value_or(static_cast<std::int32_t>(records.size())));
    for (const InstanceRecord& record : records) {
        WriteTransformValue(out, record.transform, record.classification);
        out.I32(record.modelSlot).U32(record.enabled);
    }
    return out.Take();
}

} // namespace Karnwick::Testing::ModifierSections
