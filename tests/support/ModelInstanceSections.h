// The kind-31 (model instances) section of the first game: five model keys, the instance count and the
// 76-byte instance records.
//
//   auto bytes = ModifierSections::ModelInstances({0x200, 0, 0, 0, 0},
//                                                 {{.transform = At(1, 2, 3), .modelSlot = 0}});
#pragma once

#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

struct InstanceRecord {
    Engine::World::TransformValue transform;
    std::uint32_t classification = 0xFFFFFFFFu; // from the transform's flags when left so
    std::int32_t modelSlot = 0;
    std::uint32_t enabled = 1;
};

namespace ModifierSections {
// The count written is the number of records unless given (a negative count, or more than follow).
std::vector<std::uint8_t> ModelInstances(const std::array<std::uint32_t, 5>& modelKeys,
                                         const std::vector<InstanceRecord>& records,
                                         std::optional<std::int32_t> count = {});
} // namespace ModifierSections

} // namespace Karnwick::Testing
