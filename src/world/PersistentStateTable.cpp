/*
 * Holds the one save table, zeroed on the first Table() call.
 */
#include "world/PersistentStateTable.h"

namespace Engine::World::PersistentState {

SaveTable& Table() {
    static SaveTable table;
    return table;
}

} // namespace Engine::World::PersistentState
