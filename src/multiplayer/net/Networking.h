// The socket layer's start and end. The race mode's sockets are the operating system's own, non-blocking
// POSIX sockets; what needs starting is the resolver thread that answers host names (AddressResolver.h).
// The race session starts networking with its first session and shuts it down when the race mode ends.
#pragma once

#include <string>

namespace Engine::Multiplayer {

// Starts the resolver thread; false with "Initialize networking: " and the system's text when it cannot.
bool InitializeNetworking(std::string& error);
// Stops the resolver thread without waiting for a lookup in progress. Safe to call when not started.
void ShutdownNetworking();

} // namespace Engine::Multiplayer
