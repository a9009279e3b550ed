/*
 * Keeps the configured relay server address and port in one static record, which loading
 * overwrites and the two getters read.
 */
#include "multiplayer/GlobalServer.h"

#include "core/config/TypedValues.h"

namespace Engine::Multiplayer {
namespace {

struct GlobalServer {
    std::string address = DefaultGlobalServerAddress;
    std::uint16_t port = DefaultGlobalServerPort;
};

GlobalServer& GlobalServerSettings() {
    static GlobalServer server;
    return server;
}

} // namespace

void LoadGlobalServerSettings(const Engine::Config::IniSection& section) {
    GlobalServer& server = GlobalServerSettings();
    const std::string* address = section.Find("global_server_address");
    server.address = address && !address->empty() ? *address : DefaultGlobalServerAddress;
    const auto port = Engine::Config::ReadUInt(section, "global_server_port");
    // The range is tested before the cast to 16 bits, which would turn 65536 into 0 and 65537 into
    // 1.
    server.port =
        port && *port >= 1 && *port <= 65535 ? static_cast<std::uint16_t>(*port) : DefaultGlobalServerPort;
}

// The reference is to the static record, so a later load changes the text seen through it.
const std::string& GlobalServerAddress() {
    return GlobalServerSettings().address;
}
std::uint16_t GlobalServerPort() {
    return GlobalServerSettings().port;
}

} // namespace Engine::Multiplayer
