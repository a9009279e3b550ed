// The relay server of the race multiplayer, as "settings.ini" configures it.
#pragma once

#include "core/config/IniDocument.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

// No relay server is built in: internet play waits until "settings.ini" names one.
inline constexpr const char* DefaultGlobalServerAddress = "";
inline constexpr std::uint16_t DefaultGlobalServerPort = 27032;

// Reads "global_server_address" and "global_server_port" of the [multiplayer] section; absent, empty or
// invalid values give the defaults, so an empty section resets both.
void LoadGlobalServerSettings(const Engine::Config::IniSection& section);
const std::string& GlobalServerAddress();
std::uint16_t GlobalServerPort();

} // namespace Engine::Multiplayer
