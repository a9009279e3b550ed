// The three handler tables that node kinds 1, 2 and 3 dispatch through (76 operators, 1451 library
// natives, 27 auxiliary handlers), their registration by slot and by id, and the machine's once-per-process
// set-up.
#pragma once

#include "ai/machine/IdMap.h"
#include "ai/machine/Node.h"
#include "ai/natives/LibraryIds.h"

#include <array>
#include <cstdint>

namespace Engine::AI {

extern std::array<Handler, OperatorSlotCount> OperatorTable;
extern std::array<Handler, LibrarySlotCount> LibraryTable;
extern std::array<Handler, AuxiliarySlotCount> AuxiliaryTable;

// The library slots a pure native's row filled (a function of its word parameters alone that pushes one
// word and touches nothing else), with the parameters it takes: the in-line steps call the handler
// themselves while the slot still holds it.
struct PureNative {
    Handler handler = nullptr;
    std::uint8_t takes = 0;
};
extern std::array<PureNative, LibrarySlotCount> PureLibrary;

// Stores the handler into a slot of table 2, 3 or 4 and returns what the slot held; for another table or
// a slot out of range it stores nothing and returns null.
Handler SetLibrarySlot(int table, std::uint16_t slot, Handler handler);
// Stores the handler into the slot the id map gives the id, when that slot lies inside the table.
void RegisterById(int table, std::uint16_t id, Handler handler);

// The handlers of node kinds 1, 2 and 3: slot b (signed) out of range or empty is a fatal machine error.
[[noreturn]] void DispatchFault(int table, Node* node, bool empty);
template <std::size_t N> inline Node* Dispatch(const std::array<Handler, N>& table, int number, Node* node) {
    const auto slot = static_cast<std::int16_t>(node->b);
    if (slot < 0 || static_cast<std::size_t>(slot) >= N)
        DispatchFault(number, node, false);
    const Handler handler = table[static_cast<std::size_t>(slot)];
    if (!handler)
        DispatchFault(number, node, true);
    return handler(node);
}
inline Node* DispatchOperator(Node* node) {
    return Dispatch(OperatorTable, OperatorTableNumber, node);
}
Node* DispatchLibrary(Node* node);
Node* DispatchAuxiliary(Node* node);

// Once per process (the engine core set-up, or the first run when that has not happened): the marker
// kinds and the special type indexes from the id map, then the operators' registration.
void SetUpMachine();
bool MachineIsSetUp();

} // namespace Engine::AI
