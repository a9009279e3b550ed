/*
 * Holds the one process-wide hook table, created empty on first use.
 */
#include "core/config/SettingsHooks.h"

namespace Engine::Config {

SettingsHooks& Hooks() {
    static SettingsHooks hooks;
    return hooks;
}

} // namespace Engine::Config
