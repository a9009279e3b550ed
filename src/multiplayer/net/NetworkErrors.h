// The errors of the socket layer. A failure of the operating system's network calls is reported as the
// operation's context, ": " and the system's own text ("Connect: Connection refused"); the layer's own
// few conditions have fixed texts that stand alone.
#pragma once

#include <string>
#include <string_view>

namespace Engine::Multiplayer {

inline constexpr const char* InvalidServerAddressText = "Invalid server address or port";
inline constexpr const char* ConnectionClosedText = "Connection is closed";
inline constexpr const char* ReceiveLimitText = "Receive queue limit exceeded";
inline constexpr const char* SendRefusedText = "Closed connection or send queue limit exceeded";

// error = context + ": " + systemText.
void SetNetworkError(std::string& error, std::string_view context, std::string_view systemText);
// The system's text of an errno value (thread-safe, as strerror would give it).
std::string ErrnoText(int code);
// The resolver's text of a getaddrinfo result (the errno text for EAI_SYSTEM).
std::string ResolverErrorText(int code, int savedErrno);

} // namespace Engine::Multiplayer
