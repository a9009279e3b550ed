// Requests that world scripts leave for the world session: an object to load with the next world, a
// restart of the session, and what the last script world load brought.
#pragma once

#include <cstdint>

namespace Engine::World {

// A game object's resource key that the next script world load loads and adds (0: none).
std::uint32_t& PendingObjectKey();
// Set by a script: the world step resets the world session and ends the step.
bool& RestartRequested();
// The key of the world the last script world load brought (0: none), and that a script load finished.
std::uint32_t& LastLoadedWorldKey();
bool& WorldReady();

} // namespace Engine::World
