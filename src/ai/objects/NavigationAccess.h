// The script machine's services for the navigation natives' array arguments
// (navigation/ScriptMachineAccess.h): the checked take of the top stack item, the value type table, the
// declared length of a local array of the running function, and the live variable buffers of the AI
// instances that a game resource loader holds, with their models' descriptors.
#pragma once

namespace Engine::AI {

// Installs the services (the engine core set-up).
void InstallNavigationAccess();

} // namespace Engine::AI
