#include "core/config/Settings.h"

namespace Engine::Config {

// Interim forms until the settings land: the built-in defaults, nothing read or written.
Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

bool InitializeSettings() { return true; }

void ShutdownSettings() {}

} // namespace Engine::Config
