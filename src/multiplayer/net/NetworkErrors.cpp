/*
 * Builds the socket layer's error texts from a context and the system's or resolver's wording.
 */
#include "multiplayer/net/NetworkErrors.h"

#include <netdb.h>
#include <system_error>

namespace Engine::Multiplayer {

void SetNetworkError(std::string& error, std::string_view context, std::string_view systemText) {
    error.assign(context);
    error += ": ";
    error += systemText;
}

std::string ErrnoText(int code) {
    return std::generic_category().message(code);
}

std::string ResolverErrorText(int code, int savedErrno) {
    // EAI_SYSTEM only says that errno holds the cause, so the caller must save errno directly
    // after getaddrinfo.
    if (code == EAI_SYSTEM)
        return ErrnoText(savedErrno);
    return gai_strerror(code);
}

} // namespace Engine::Multiplayer
