// Registration of the natives into the script machine's tables: every native is a row (id, games,
// handler) of its domain (ai/natives/Rows.h), stored at its id's slot through the id map; a later row for
// the same id wins.
#pragma once

namespace Engine::AI::Natives {

// Once per process (the machine's set-up runs it): the machine's operators, the shared stubs and the
// member-access operators, the same in every game.
void RegisterOperators();
// The running game's rows of every other domain (engine core set-up, after the id map and the machine).
void RegisterAll();

} // namespace Engine::AI::Natives
