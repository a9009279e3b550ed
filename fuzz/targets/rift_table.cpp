// The Rift transition table ("RFT3"), read whole. A valid table holds exactly the keys its size leaves
// room for, a positive radius and pull time and an upper height above the lower one; an invalid one
// holds no keys.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "fx/rift/TransitionTable.h"

#include <vector>

KARNWICK_FUZZ_READER(rift_table) {
    // A copy of exactly the input, so that a read past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> entry(bytes, bytes + size);
    Engine::FX::Rift::TransitionTable table = Engine::FX::Rift::ParseTable(entry.data(), entry.size());
    using Karnwick::Fuzz::Check;
    const std::size_t keys = table.approachKeys.size() + table.exitKeys.size() + table.stateKeys.size();
    if (table.valid) {
        Check(entry.size() == Engine::FX::Rift::TableHeaderBytes + 4 * keys, "the size matches the counts");
        Check(table.radius > 0.0f && table.pullTime > 0.0f && table.upperHeight > table.lowerHeight,
              "valid values");
    } else {
        Check(keys == 0, "an invalid table holds no keys");
    }
    Engine::FX::Rift::DestroyTable(table);
    Check(table.approachKeys.empty() && !table.valid, "destroyed");
    return 0;
}
