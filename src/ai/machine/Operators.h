// The machine's operators (node kind 1): assignments, arithmetic, bit operations, comparisons, jumps,
// vector operations, return and yield, timers and the call-argument operators, by operator slot.
#pragma once

#include "ai/machine/IdMap.h"
#include "ai/machine/Node.h"

#include <array>

namespace Engine::AI::Operators {

// The machine's handler of each operator slot; null for the slots it leaves to others (6, 51) and for
// the empty slot 75.
const std::array<Handler, OperatorSlotCount>& MachineOperators();
// The same table, for the interpreter's in-line steps (set before any code runs).
extern const std::array<Handler, OperatorSlotCount> MachineOperatorTable;

// The handler that only returns the next node.
Node* NoEffect(Node* node);

} // namespace Engine::AI::Operators
