#include "ai/natives/NativeRow.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"

namespace Engine::AI::Natives {

int TableOfId(std::uint16_t id) {
    if (id >= 512 && id <= 564)
        return AuxiliaryTableNumber;
    // Operator ids run from 2048 to 2600; library ids start at 4096.
    if (id >= 2048 && id < 4096)
        return OperatorTableNumber;
    return LibraryTableNumber;
}

void RegisterRows(NativeRows rows, int game) {
    for (const NativeRow& row : rows) {
        if (!InGame(row.games, game))
            continue;
        const int table = TableOfId(row.id);
        // The map gives slot 0 for an id it does not hold: only a slot that names the id back is used.
        const std::uint16_t slot = IdMapEntry(row.id);
        if (IdOfSlot(table, slot) != row.id)
            continue;
        SetLibrarySlot(table, slot, row.handler);
        if (table == LibraryTableNumber && slot < LibrarySlotCount)
            PureLibrary[slot] =
                row.pureTakes == NotPure ? PureNative{} : PureNative{row.handler, row.pureTakes};
    }
}

} // namespace Engine::AI::Natives
