#include "world/PersistentState.h"

namespace Engine::World::PersistentState {

// Idle form until the world subsystem is built: no records are kept.
void Clear() {}

void CommitAll() {}

} // namespace Engine::World::PersistentState
