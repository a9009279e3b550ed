// Registration of the handlers into the script machine's tables, by id through the id map.
#pragma once

namespace Engine::AI::Natives {

// Once per process (the machine's set-up runs it): the machine's operators, and the handler that only
// returns the next node for library ids 4127 and 4128.
void RegisterOperators();
// Registers the running game's native handlers into the script machine's tables: the select and
// same-object operators, the property accessors of the auxiliary table, the math natives, the model test,
// and the world session and dynamics natives of the library table. The rest of the native library is not
// built yet.
void RegisterAll();

} // namespace Engine::AI::Natives
