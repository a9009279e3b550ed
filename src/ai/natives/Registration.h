// Registration of the handlers into the script machine's tables, by id through the id map.
#pragma once

namespace Engine::AI::Natives {

// Once per process (the machine's set-up runs it): the machine's operators, and the handler that only
// returns the next node for library ids 4127 and 4128.
void RegisterOperators();
// Registers the current game's native handlers into the script machine's tables.
void RegisterAll();

} // namespace Engine::AI::Natives
