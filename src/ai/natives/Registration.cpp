#include "ai/natives/Registration.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/Operators.h"
#include "ai/natives/DynamicsNatives.h"
#include "ai/natives/MathNatives.h"
#include "ai/natives/ObjectBuiltins.h"
#include "ai/natives/PropertyAccessors.h"
#include "ai/natives/WorldSessionNatives.h"
#include "core/AppState.h"
#include "world/components/modelinstances/ModelInstanceNatives.h"
#include "world/components/segmentchain/SegmentChainNatives.h"

namespace Engine::AI::Natives {

// The operator ids of the select and same-object builtins (operator slots 6 and 51).
namespace {
constexpr std::uint16_t SelectSlot = 6;
constexpr std::uint16_t SameObjectSlot = 51;
} // namespace

void RegisterOperators() {
    const auto& operators = Operators::MachineOperators();
    for (std::uint16_t slot = 0; slot < OperatorSlotCount; ++slot)
        if (operators[slot])
            RegisterById(OperatorTableNumber, OperatorIds[slot], operators[slot]);
    RegisterById(LibraryTableNumber, 4127, Operators::NoEffect);
    RegisterById(LibraryTableNumber, 4128, Operators::NoEffect);
}

void RegisterAll() {
    const bool laterGame = Core::CurrentGame() != 0;
    RegisterById(OperatorTableNumber, OperatorIds[SelectSlot], Operators::SelectObject);
    RegisterById(OperatorTableNumber, OperatorIds[SameObjectSlot], Operators::SameObject);
    SetLibrarySlot(LibraryTableNumber, IsObjectModelSlot, IsObjectModel);
    // A native of the later games leaves its slot empty in the first.
    const PropertyAccessor* accessors = PropertyAccessors();
    for (int i = 0; i < PropertyAccessorCount; ++i)
        SetLibrarySlot(AuxiliaryTableNumber, accessors[i].slot,
                       !accessors[i].laterGamesOnly || laterGame ? accessors[i].handler : nullptr);
    const MathNative* natives = MathNatives();
    for (int i = 0; i < MathNativeCount; ++i)
        RegisterById(LibraryTableNumber, natives[i].id,
                     !natives[i].laterGamesOnly || laterGame ? natives[i].handler : nullptr);
    RegisterWorldSessionNatives();
    RegisterDynamicsNatives();
    World::ModelInstances::RegisterNatives();
    World::SegmentChain::RegisterNatives();
}

} // namespace Engine::AI::Natives
