#include "ai/natives/Registration.h"

#include "ai/HandlerTables.h"
#include "ai/Operators.h"

namespace Engine::AI::Natives {

void RegisterOperators() {
    const auto& operators = Operators::MachineOperators();
    for (std::uint16_t slot = 0; slot < OperatorSlotCount; ++slot)
        if (operators[slot])
            RegisterById(OperatorTableNumber, OperatorIds[slot], operators[slot]);
    RegisterById(LibraryTableNumber, 4127, Operators::NoEffect);
    RegisterById(LibraryTableNumber, 4128, Operators::NoEffect);
}

// The native library is not built yet: no game registers natives of its own.
void RegisterAll() {}

} // namespace Engine::AI::Natives
