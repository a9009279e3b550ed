/*
 * Holds the handler tables and the two out-of-line ways into them. Registration turns an id into a
 * slot through the id map and stores a handler there; dispatch reads the slot from the node, calls
 * the handler and returns the next node it gives. SetUpMachine must build the map before it
 * registers the operators, since both the marker kinds and registration by id depend on it.
 */
#include "ai/machine/HandlerTables.h"

#include "ai/machine/Fatal.h"
#include "ai/machine/Registers.h"
#include "ai/natives/Registration.h"

namespace Engine::AI {
namespace {

bool machineSetUp = false;

template <std::size_t N> Node* Dispatch(std::array<Handler, N>& table, int number, Node* node) {
    // Read as signed, b = 0xFFFF becomes slot -1 and is refused, while the fault report still
    // shows the raw 65535.
    const auto slot = static_cast<std::int16_t>(node->b);
    if (slot < 0 || static_cast<std::size_t>(slot) >= N)
        FatalVMError(number, node->b, node, "builtin index out of range");
    const Handler handler = table[static_cast<std::size_t>(slot)];
    if (!handler)
        FatalVMError(number, node->b, node, "unregistered builtin");
    return handler(node);
}

template <std::size_t N>
Handler Exchange(std::array<Handler, N>& table, std::uint16_t slot, Handler handler) {
    // Null is returned both for a refused slot and for one that was empty, so callers cannot tell
    // the two apart.
    if (slot >= N)
        return nullptr;
    const Handler previous = table[slot];
    table[slot] = handler;
    return previous;
}

} // namespace

std::array<Handler, OperatorSlotCount> OperatorTable{};
std::array<Handler, LibrarySlotCount> LibraryTable{};
std::array<Handler, AuxiliarySlotCount> AuxiliaryTable{};
std::array<PureNative, LibrarySlotCount> PureLibrary{};

Handler SetLibrarySlot(int table, std::uint16_t slot, Handler handler) {
    switch (table) {
    case OperatorTableNumber:
        return Exchange(OperatorTable, slot, handler);
    case LibraryTableNumber:
        return Exchange(LibraryTable, slot, handler);
    case AuxiliaryTableNumber:
        return Exchange(AuxiliaryTable, slot, handler);
    default:
        return nullptr;
    }
}

// The map must already be built and hold the id: an unknown id yields entry 0, which is also a
// valid slot.
void RegisterById(int table, std::uint16_t id, Handler handler) {
    SetLibrarySlot(table, IdMapEntry(id), handler);
}

void DispatchFault(int table, Node* node, bool empty) {
    FatalVMError(table, node->b, node, empty ? "unregistered builtin" : "builtin index out of range");
}
Node* DispatchLibrary(Node* node) {
    return Dispatch(LibraryTable, LibraryTableNumber, node);
}
Node* DispatchAuxiliary(Node* node) {
    return Dispatch(AuxiliaryTable, AuxiliaryTableNumber, node);
}

void SetUpMachine() {
    if (machineSetUp)
        return;
    // The marker kinds come from the map: build it when nothing has yet (code 28 maps to a kind other than
    // 0 in a built map).
    if (IdMapEntry(28) == 0)
        InitIdTables();
    // A built map gives 19, 20, 10 and 0 here. The in-line steps refuse to run unless the first
    // two match their own kinds.
    Regs.headerKind = IdMapEntry(28);
    Regs.endKind = IdMapEntry(29);
    Regs.stringRefType = IdMapEntry(44);
    Regs.boolType = IdMapEntry(32);
    // Set before the registration, so a nested call during it returns at once.
    machineSetUp = true;
    Natives::RegisterOperators();
}

bool MachineIsSetUp() {
    return machineSetUp;
}

} // namespace Engine::AI
