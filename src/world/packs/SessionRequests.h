// Requests that world scripts leave for the world session: an object to load with the next world and a
// restart of the session.
#pragma once

#include <cstdint>

namespace Engine::World {

// A game object's resource key that the next script world load loads and adds (0: none).
std::uint32_t& PendingObjectKey();
// Set by a script: the world step resets the world session and ends the step.
bool& RestartRequested();

} // namespace Engine::World
