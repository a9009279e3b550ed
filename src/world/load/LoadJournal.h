// The steps of a world load, unload and restart, named as they run, for whoever listens (tests check
// their order). Nothing listens by default; a step costs one pointer test then.
#pragma once

namespace Engine::World::LoadJournal {

using Listener = void (*)(const char* step);

// Installs the listener (null: none); returns the one it replaces.
Listener SetListener(Listener listener);
void Note(const char* step);

} // namespace Engine::World::LoadJournal
