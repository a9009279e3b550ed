/*
 * Forwards the socket layer's start and stop to the resolver thread, turning a failed start's
 * system text into an error that names the failed step.
 */
#include "multiplayer/net/Networking.h"

#include "multiplayer/net/AddressResolver.h"
#include "multiplayer/net/NetworkErrors.h"

namespace Engine::Multiplayer {

bool InitializeNetworking(std::string& error) {
    error.clear();
    std::string systemText;
    if (StartResolverThread(systemText))
        return true;
    SetNetworkError(error, "Initialize networking", systemText);
    return false;
}

void ShutdownNetworking() {
    StopResolverThread();
}

} // namespace Engine::Multiplayer
