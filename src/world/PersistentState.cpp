#include "world/PersistentState.h"

namespace Engine::World::PersistentState {

SaveTable& Table() {
    static SaveTable table;
    return table;
}

void Clear() {
    Table().live.clear();
}

} // namespace Engine::World::PersistentState
