// Persistent-state records: what the world keeps of its objects across loads and in saved games.
#pragma once

namespace Engine::World::PersistentState {

void Clear();
// Stores every live record into the save buffer.
void CommitAll();

} // namespace Engine::World::PersistentState
